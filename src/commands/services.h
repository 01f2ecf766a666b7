// The services of the subsystems below the dispatcher, as one aggregate of references: the
// program builds them once (lib) from the real clients and stores, tests from fakes. Every member
// may be used from any thread, concurrently, and outlives the aggregate.
#pragma once

#include "accounts/accounts_service.h"
#include "catalog/catalog.h"
#include "content/content.h"
#include "crash/crash.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "musiclinks/musiclinks.h"
#include "news/news.h"
#include "platform/clock.h"
#include "servers/servers.h"
#include "skins/skins.h"
#include "updates/updates.h"

namespace tolm::commands {

struct Services {
  const platform::Clock& clock;
  // In the order of layer 4.
  const diagnostics::Diagnostics& diagnostics;
  const crash::Crash& crash;
  const accounts::Accounts& accounts;
  const skins::Skins& skins;
  const catalog::Catalog& catalog;
  const launchers::Launchers& launchers;
  const imports::Imports& imports;
  const engine::Engine& engine;
  const content::Content& content;
  const updates::Updates& updates;
  const news::News& news;
  const servers::Servers& servers;
  const musiclinks::MusicLinks& music;
};

}  // namespace tolm::commands
