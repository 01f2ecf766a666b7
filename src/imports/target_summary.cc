// The dependency rows of kind_detection.h: what a Fabric mod declares against what the target game
// already has (its Minecraft, Fabric loader, Java and Fabric mods).
#include <algorithm>
#include <map>
#include <system_error>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/os_error.h"
#include "imports/archive_listing.h"
#include "imports/kind_detection.h"
#include "imports/pack_loader.h"
#include "imports/version_range.h"
#include "model/library.h"
#include "model/whole_file.h"
#include "storage/path_safety.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The names of the jars in the game's mods folder, sorted; none when it cannot be listed.
Result<std::optional<std::vector<fs::path>>> mod_jars(const fs::path& mods) {
  std::error_code error;
  fs::directory_iterator entries(mods, error);
  if (error) return std::optional<std::vector<fs::path>>();
  std::vector<fs::path> jars;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return os_failure(error);
    if (entries->path().extension() == ".jar") jars.push_back(entries->path());
  }
  if (error) return os_failure(error);
  std::sort(jars.begin(), jars.end());
  return std::optional<std::vector<fs::path>>(std::move(jars));
}

// Adds the id and version of each Fabric mod among the game's jars; a jar inspect_archive
// refuses adds nothing, a linked one fails.
Status add_installed_mods(const model::Core& core, const fs::path& folder,
                          std::map<std::string, std::string>& installed) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<std::vector<fs::path>> jars, mod_jars(folder / "mods"));
  if (!jars) return ok_status();
  for (const fs::path& jar : *jars) {
    TOLM_TRY(storage::refuse_links(core.links, jar));
    const Result<ArchiveListing> listing = inspect_archive(jar);
    if (!listing.ok()) continue;
    const json* mod = json_member(listing->meta, "fabric.mod.json");
    const std::string* id = mod != nullptr ? json_text_member(*mod, "id") : nullptr;
    const std::string* version = mod != nullptr ? json_text_member(*mod, "version") : nullptr;
    if (id != nullptr && version != nullptr) installed[*id] = *version;
  }
  return ok_status();
}

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string row(const std::string& name, const json& requirement, const std::map<std::string, std::string>& installed,
                bool quilt_game) {
  const auto found = installed.find(name);
  if (found != installed.end()) {
    if (json_version_matches(requirement, found->second)) {
      return "PRESENT \u00b7 " + name + " " + found->second + " (requires " + compact(requirement) + ")";
    }
    return "CHECK REQUIRED \u00b7 " + name + " " + found->second + " does not satisfy " + compact(requirement);
  }
  if (quilt_game && name == "fabricloader") {
    return "PROVIDED BY QUILT \u00b7 fabricloader " + compact(requirement) + " (checked by Quilt at launch)";
  }
  return "MISSING / UNVERIFIED \u00b7 " + name + " requires " + compact(requirement);
}

}  // namespace

Result<std::vector<std::string>> summarize_target_game(const model::Core& core, const model::Game& game,
                                                       const json& depends, const ReceiptJava& receipt_java) {
  const bool quilt_game = loader_slug(game) == "quilt";
  std::map<std::string, std::string> installed = {{"minecraft", game.version}};
  if (game.loader && !quilt_game) installed["fabricloader"] = loader_version(game);
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder_of(core, game));
  // A Java major as a version text ("21.0.0").
  const std::optional<uint64_t> java = receipt_java ? receipt_java(core.links, folder) : std::nullopt;
  if (java) installed["java"] = std::to_string(*java) + ".0.0";
  TOLM_TRY(add_installed_mods(core, folder, installed));

  std::vector<std::string> rows;
  if (!depends.is_object()) return rows;
  for (const auto& [name, requirement] : depends.items()) rows.push_back(row(name, requirement, installed, quilt_game));
  return rows;
}

}  // namespace tolm::imports
