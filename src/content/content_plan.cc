/*
 * Turns a request from the page into a list of files to download and shapes that list for display.
 * Planning gathers everything in one PlanContext: the provider's plan call adds files and notes to
 * it, a shader pack may add Iris, and the result is moved out as a ContentPlan. The reply is then
 * built from that plan, checking the game folder for each file's presence.
 */
#include "content/content_plan.h"

#include <iterator>

#include "content/content.h"
#include "content/content_manifest.h"
#include "content/dependency_resolution.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "content/versions.h"
#include "model/library.h"
#include "storage/path_safety.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

Result<ContentPlan> resolve_dependencies(const Content& content, model::Core& core, const json& args,
                                         const std::atomic<bool>* cancel) {
  const std::optional<std::string> game_id = text_member(args, "gameId");
  if (!game_id) return fail(kChooseGameFirst);
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, *game_id));
  TOLM_ASSIGN_OR_RETURN(fs::path folder, model::game_folder(core, *game_id));
  const std::string kind = text_member(args, "kind").value_or("mod");
  // The lenient reader suits planning, which writes nothing: a manifest that can't be read counts
  // as empty here instead of failing the plan.
  json manifest = read_content_manifest(folder);
  PlanContext context{
      .content = content, .game = std::move(game), .folder = folder, .manifest = std::move(manifest), .cancel = cancel};

  const std::string id = text_member(args, "id").value_or("");
  const std::optional<std::string> version_id = text_member(args, "versionId");
  TOLM_ASSIGN_OR_RETURN(const ProviderOps* provider, read_provider_ops(args));
  // The last argument is the depth: 0 for the chosen project, 1 for Iris below. A failure here
  // ends the plan.
  TOLM_TRY(provider->plan(context, id, version_id, kind, 0));

  // The chosen project's file comes first, so the front entry alone tells whether this is a shader
  // pack.
  if (!context.files.empty() && context.files.front().kind == "shader" &&
      !ensure_iris(context.folder, context.manifest)) {
    const Status iris = resolve_modrinth_version(context, kIrisProjectId, std::nullopt, "mod", 1);
    // Must come before the check of iris, or a cancelled or too large plan would be returned as a
    // success with a mere note.
    if (context.stopped) return *context.stopped;
    if (!iris.ok()) context.notes.push_back("Shader packs need Iris, which couldn't be added: " + iris.error());
  }
  return ContentPlan{.game = std::move(context.game),
                     .folder = std::move(context.folder),
                     .files = std::move(context.files),
                     .notes = std::move(context.notes)};
}

Result<fs::path> planned_file_name(const PlannedFile& file) {
  TOLM_ASSIGN_OR_RETURN(fs::path name, storage::safe_relative_path(file.file_name));
  // "a.jar" has one component and passes; "sub/a.jar" has two and fails, although it stays inside
  // the folder.
  if (std::distance(name.begin(), name.end()) != 1) return fail(file.title + " has an unsafe file name.");
  return name;
}

json plan_entry(const PlannedFile& file, const fs::path& game_folder) {
  // Kind "shader" with "a.zip" gives "shaderpacks/a.zip"; a kind without a folder, such as
  // "modpack", falls back to "mods/a.zip".
  const std::string destination = content_folder(file.kind).value_or("mods") + "/" + file.file_name;
  // A name that could reach outside its folder is never looked up, so the page learns nothing
  // of what lies there.
  const bool present = planned_file_name(file).ok() && content_file_present(game_folder, destination);
  return {{"dependency", file.dependency},
          {"destination", destination},
          {"file", file.file_name},
          {"kind", file.kind},
          {"present", present},
          {"size", file.size},
          {"title", file.title},
          {"version", file.version_name}};
}

json plan_reply(const ContentPlan& plan) {
  json files = json::array();
  uint64_t total = 0;
  for (const PlannedFile& file : plan.files) {
    files.push_back(plan_entry(file, plan.folder));
    total += file.size;
  }
  return {{"files", std::move(files)}, {"notes", plan.notes}, {"total", total}};
}

Result<json> content_install_plan(const Content& content, model::Core& core, const json& args) {
  TOLM_ASSIGN_OR_RETURN(const ContentPlan plan, resolve_dependencies(content, core, args));
  return plan_reply(plan);
}

}  // namespace tolm::content
