// What content and discovery work with: the shared HTTPS client, the clock of progress speeds
// and caches, the credential store that holds the user's CurseForge key, the build
// configuration, parsed anew at each read, and the process's one category cache. Built once by
// the program; tests point the members at fakes. Everything referred to outlives every call that
// is given it.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "content/categories.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

namespace tolm::content {

struct Content {
  network::SharedClient& http;
  const platform::Clock& clock;
  platform::CredentialStore& credentials;
  std::function<nlohmann::json()> build_config;
  // Changes under the const services that every call is handed; it guards itself.
  mutable CategoryCache categories{};
};

}  // namespace tolm::content
