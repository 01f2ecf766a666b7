#include "content/dependency_resolution.h"

#include <cstdint>
#include <functional>
#include <system_error>

#include "base/utf8.h"
#include "content/content_manifest.h"
#include "content/curseforge_key.h"
#include "content/provider.h"
#include "content/provider_json.h"
#include "content/versions.h"
#include "model/progress.h"
#include "network/fetch.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Ends the plan for good: the failure is kept, so every level above answers it as it is.
Failure stop(PlanContext& context, Failure failure) {
  context.stopped = failure;
  return failure;
}

// The check before each provider request: a plan that was stopped, or whose cancel flag is set,
// goes no further.
Status keep_planning(PlanContext& context) {
  if (context.stopped) return *context.stopped;
  if (context.cancel != nullptr && context.cancel->load()) return stop(context, fail(model::kCancelled));
  return ok_status();
}

Result<json> modrinth_get(const PlanContext& context, const std::string& path) {
  return network::fetch_json(context.content.http, std::string(kModrinthApiBase) + path, std::nullopt, {});
}

// Adds the key; false when it was there already.
bool visit(PlanContext& context, std::string_view provider, std::string_view id) {
  return context.visited.insert(std::string(provider) + ":" + std::string(id)).second;
}

// True when the project is in the game and is to be passed over; the chosen project (depth 0)
// fails instead.
Result<bool> installed_already(const PlanContext& context, std::string_view provider, std::string_view project,
                               const std::string& title, int depth) {
  if (!find_installed_item(context.folder, context.manifest, provider, project)) return false;
  if (depth == 0) return fail(title + " is already in this game.", FailureKind::kAlreadyPresent);
  return true;
}

Status check_game_loader(const model::Game& game, std::string_view kind) {
  if (loader_slug(game) != "vanilla") return ok_status();
  if (kind == "shader") return fail(kShadersNeedLoader);
  if (kind == "mod") return fail(kModsNeedLoader);
  return ok_status();
}

std::string needs_another(const std::string& title, const Status& failure) {
  return title + " needs another mod that couldn't be added: " + failure.error();
}

// The version a Modrinth project is planned with: the chosen one when it fits, else the first
// release of the versions that fit.
Result<json> choose_modrinth_version(PlanContext& context, const std::string& project_id, const std::string& title,
                                     const std::optional<std::string>& version_id, const std::string& type) {
  TOLM_TRY(keep_planning(context));
  std::optional<json> version;
  if (version_id) {
    TOLM_ASSIGN_OR_RETURN(const std::string chosen, check_project_id(*version_id));
    TOLM_ASSIGN_OR_RETURN(json fetched, modrinth_get(context, "/version/" + chosen));
    version = keep_fitting_version(std::move(fetched), context.game, type);
  }
  if (!version) {
    TOLM_ASSIGN_OR_RETURN(const std::vector<json> list,
                          modrinth_versions(context.content, project_id, context.game, type));
    version = find_release_version(list);
  }
  if (!version) {
    return fail(
        title + " has no version for Minecraft " + context.game.version + loader_label(context.game, type) + ".",
        FailureKind::kNoFittingVersion);
  }
  return std::move(*version);
}

void follow_modrinth_dependencies(PlanContext& context, const json& version, const std::string& title, int depth) {
  for (const ModrinthDependency& dependency : modrinth_dependencies(version)) {
    if (!dependency.required) {
      if (find_installed_item(context.folder, context.manifest, kModrinth, dependency.project)) {
        context.notes.push_back(title + " is marked incompatible with a mod already in this game.");
      }
      continue;
    }
    const Status added = resolve_modrinth_version(context, dependency.project, dependency.version, "mod", depth + 1);
    if (context.stopped) return;
    if (!added.ok()) context.notes.push_back(needs_another(title, added));
  }
}

// The file a CurseForge mod is planned with: the chosen one as it is, else the first release of
// the files that fit.
Result<json> choose_curseforge_file(PlanContext& context, const std::string& id, const std::string& title,
                                    const std::optional<std::string>& file_id, const std::string& type) {
  TOLM_TRY(keep_planning(context));
  if (file_id) {
    TOLM_ASSIGN_OR_RETURN(const std::string chosen, check_project_id(*file_id));
    TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(context.content, "/mods/" + id + "/files/" + chosen));
    return member(reply, "data");
  }
  TOLM_ASSIGN_OR_RETURN(const std::vector<json> list, curseforge_files(context.content, id, context.game, type));
  std::optional<json> file = find_release_file(list);
  if (!file) {
    return fail(title + " has no file for Minecraft " + context.game.version + loader_label(context.game, type) + ".",
                FailureKind::kNoFittingVersion);
  }
  return std::move(*file);
}

void follow_curseforge_dependencies(PlanContext& context, const json& file, const std::string& title, int depth) {
  for (const std::string& mod : curseforge_dependencies(file)) {
    const Status added = resolve_curseforge_file(context, mod, std::nullopt, "mod", depth + 1);
    if (context.stopped) return;
    if (!added.ok()) context.notes.push_back(needs_another(title, added));
  }
}

// Appends the file; true when the project's dependencies are to be followed. One file past
// kMaxPlannedFiles stops the plan.
Result<bool> plan_file(PlanContext& context, PlannedFile planned, int depth) {
  if (context.files.size() == kMaxPlannedFiles) return stop(context, fail(kPlanTooLarge));
  planned.dependency = depth != 0;
  context.files.push_back(std::move(planned));
  return depth <= kMaxFollowDepth;
}

bool is_iris_jar_name(std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  return name.starts_with("iris") && (name.ends_with(".jar") || name.ends_with(".jar.disabled"));
}

}  // namespace

Status resolve_modrinth_version(PlanContext& context, std::string_view id_text,
                                const std::optional<std::string>& version_id, std::string_view kind, int depth) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(id_text));
  if (!visit(context, kModrinth, id)) return ok_status();
  TOLM_TRY(keep_planning(context));
  TOLM_ASSIGN_OR_RETURN(const json project, modrinth_get(context, "/project/" + id));
  const std::string title = text_member(project, "title").value_or(id);
  const std::string type = text_member(project, "project_type").value_or(std::string(kind));
  // The project's own id goes into the version-list URL, so it is held to the identifier rule.
  TOLM_ASSIGN_OR_RETURN(const std::string project_id, check_project_id(text_member(project, "id").value_or(id)));
  // A slug and the id it stands for are one project.
  if (project_id != id && !visit(context, kModrinth, project_id)) return ok_status();
  TOLM_ASSIGN_OR_RETURN(const bool skip, installed_already(context, kModrinth, project_id, title, depth));
  if (skip) return ok_status();
  TOLM_TRY(check_game_loader(context.game, type));
  TOLM_TRY(content_folder(type));
  TOLM_ASSIGN_OR_RETURN(const json version, choose_modrinth_version(context, project_id, title, version_id, type));
  TOLM_ASSIGN_OR_RETURN(PlannedFile planned, modrinth_planned_file(project, version, project_id, title, type));
  TOLM_ASSIGN_OR_RETURN(const bool follow, plan_file(context, std::move(planned), depth));
  if (follow) follow_modrinth_dependencies(context, version, title, depth);
  if (context.stopped) return *context.stopped;
  return ok_status();
}

Status resolve_curseforge_file(PlanContext& context, std::string_view id_text,
                               const std::optional<std::string>& file_id, std::string_view kind, int depth) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, check_project_id(id_text));
  if (!visit(context, kCurseforge, id)) return ok_status();
  TOLM_TRY(keep_planning(context));
  TOLM_ASSIGN_OR_RETURN(const json reply, curseforge_request(context.content, "/mods/" + id));
  const json mod = member(reply, "data");
  const std::string title = text_member(mod, "name").value_or(id);
  TOLM_ASSIGN_OR_RETURN(const std::string type, curseforge_kind(member(mod, "classId"), kind));
  TOLM_ASSIGN_OR_RETURN(const bool skip, installed_already(context, kCurseforge, id, title, depth));
  if (skip) return ok_status();
  TOLM_TRY(check_game_loader(context.game, type));
  TOLM_ASSIGN_OR_RETURN(const json file, choose_curseforge_file(context, id, title, file_id, type));
  TOLM_ASSIGN_OR_RETURN(PlannedFile planned, curseforge_planned_file(mod, file, id, title, type));
  TOLM_ASSIGN_OR_RETURN(const bool follow, plan_file(context, std::move(planned), depth));
  if (follow) follow_curseforge_dependencies(context, file, title, depth);
  if (context.stopped) return *context.stopped;
  return ok_status();
}

bool ensure_iris(const fs::path& game_folder, const json& manifest) {
  if (find_installed_item(game_folder, manifest, kModrinth, kIrisProjectId)) return true;
  std::error_code error;
  fs::directory_iterator entries(game_folder / "mods", error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (is_iris_jar_name(entries->path().filename().string())) return true;
  }
  return false;
}

}  // namespace tolm::content
