// A game's installed content and the Modrinth and CurseForge discovery. Every call takes the
// content services first; calls marked "whole" take the page's args object as received and read
// the keys named; every call answers one JSON value or one failure text that the dispatcher
// passes on unchanged. All block on files or the network; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "content/content_kind.h"
#include "content/content_manifest.h"
#include "content/content_plan.h"
#include "content/content_services.h"
#include "content/curseforge_key.h"
#include "content/planned_file.h"
#include "content/provider.h"
#include "content/staging_folder.h"
#include "content/versions.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

namespace tolm::content {

// Whole {provider, kind}: the category list of a provider and content kind.
Result<nlohmann::json> content_categories(const Content& content, const nlohmann::json& args);

// Whole {provider, kind, query, sort, offset, gameId, categories, compatible, version, loader}:
// one result page. Fails with "Unknown content type." among others.
Result<nlohmann::json> search_content(const Content& content, model::Core& core, const nlohmann::json& args);

// Whole {provider, id, kind}: one project's page data.
Result<nlohmann::json> project_details(const Content& content, const nlohmann::json& args);

// Whole {provider, id, kind, gameId}: at most 30 ContentVersion records of the project's versions
// that fit the game (versions.h), in the provider's order (CurseForge's newest first). The game
// filters only for a non-empty gameId and a kind other than "modpack". Fails with "Invalid
// project ID.", find_game's texts, "Unknown content source.", "Choose a game first." (CurseForge
// without a game) or the request's text.
Result<nlohmann::json> content_versions(const Content& content, model::Core& core, const nlohmann::json& args);

// Whole {provider, kind, id, gameId, versionId}: {files: PlanEntry..., notes, total} of
// resolve_dependencies's plan (content_plan.h), without downloading; fails with its texts.
Result<nlohmann::json> content_install_plan(const Content& content, model::Core& core, const nlohmann::json& args);

// The three installs run inside the dispatch call while the dispatcher holds Core.busy; they
// never touch the flag. Each records its phases and progress and a final "ready" record of its
// own, polls Core.cancel (failing with kCancelled) and answers its reply.
//
// Whole {provider, kind, id, gameId, versionId}: installs the version with its dependencies.
Result<nlohmann::json> install_content(const Content& content, model::Core& core, const nlohmann::json& args);
// Whole {gameId, path, versionId}: replaces one installed Modrinth file. Fails with "Only mods,
// resource packs and shaders can be updated." or "That version doesn't fit this game." among
// others. The new file is placed through Core's FileSystem: the move, or a whole copy renamed
// into place, so that a failure leaves the old file whole.
Result<nlohmann::json> update_content_item(const Content& content, model::Core& core, const nlohmann::json& args);
// Whole {provider, id, versionId}: downloads a modpack and answers {path} of the pack file for the
// import review. Fails with "CurseForge modpacks can't be installed by TOLM yet." or "This
// modpack has no Fabric or Quilt version TOLM can run." among others.
Result<nlohmann::json> download_modpack(const Content& content, model::Core& core, const nlohmann::json& args);

// The available updates of the game's installed content: one entry per mod, resource pack and
// shader pack file (in that order, each kind in listing order) for which Modrinth knows a newer
// version that fits the game. Fails with find_game's and game_folder's messages or fetch_json's.
Result<nlohmann::json> find_content_updates(const Content& content, model::Core& core, std::string_view game_id);

// The items of the game's content manifest (list_installed_content of the game's folder).
// Fails with game_folder's messages.
Result<nlohmann::json> content_manifest_items(const Content& content, model::Core& core, std::string_view game_id);

}  // namespace tolm::content
