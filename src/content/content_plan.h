// A content plan: the files that installing one project into one game takes, found before
// anything is downloaded. It starts with the chosen project's file and goes on with the
// project's required dependencies, followed recursively in declaration order (depth first),
// then Iris and its own dependencies for a shader pack; projects already in the game are left
// out, and what a dependency lacked becomes a note. The install downloads and places exactly
// these files; the page shows them first (content_install_plan, content.h). Planning only reads
// the providers, the manifest and the game folder; it blocks on the network; any thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "content/content_services.h"
#include "content/planned_file.h"
#include "model/core.h"
#include "model/records.h"

namespace tolm::content {

struct ContentPlan {
  model::Game game;                // a copy, as it was when the plan was made
  std::filesystem::path folder;    // the game's folder
  std::vector<PlannedFile> files;  // never empty; the chosen project's file first
  std::vector<std::string> notes;  // for the user, in the order they arose
};

// Whole {gameId, provider, kind, id, versionId}: the plan. Fails with "Choose a game first.",
// find_game's and game_folder's texts, "Unknown content source." (nothing sent), and every
// failure of the chosen project itself (see dependency_resolution.h); a dependency's failure
// is a note instead. Two failures end the whole plan wherever they arise: kPlanTooLarge when
// more than kMaxPlannedFiles files would be planned, and, with `cancel` given, model::kCancelled
// when the flag is set before one of the provider requests.
Result<ContentPlan> resolve_dependencies(const Content& content, model::Core& core, const nlohmann::json& args,
                                         const std::atomic<bool>* cancel = nullptr);

// The one path component a planned file is saved under in its folder; fails with
// safe_relative_path's texts, or "<title> has an unsafe file name." for a name of several
// components. The install refuses a file that fails it before downloading anything.
Result<std::filesystem::path> planned_file_name(const PlannedFile& file);

// What the page is shown of one planned file, a PlanEntry: {dependency, destination ("<folder of
// the kind, mods when it has none>/<file name>"), file, kind, version (the version name), present,
// size, title}. "present" tells whether the destination or its ".disabled" twin is a file; a file
// name that fails planned_file_name is never present and never looked up.
nlohmann::json plan_entry(const PlannedFile& file, const std::filesystem::path& game_folder);

// The op's reply: {files: one plan_entry per planned file in plan order, notes, total: the sum
// of the sizes of every planned file, present ones too}.
nlohmann::json plan_reply(const ContentPlan& plan);

}  // namespace tolm::content
