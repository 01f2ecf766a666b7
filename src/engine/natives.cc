#include "engine/natives.h"

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/folder_swap.h"
#include "engine/planning.h"
#include "model/progress.h"
#include "storage/archive.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The exclusions of the library that planned `artifact` as its natives on this system.
std::vector<std::string> excluded_entries(const Plan& plan, const Artifact& artifact) {
  const json* libraries = json_member(plan.version, "libraries");
  if (libraries == nullptr || !libraries->is_array()) return {};
  const platform::OperatingSystem os = platform::host_operating_system();
  for (const json& library : *libraries) {
    const json* entry = catalog::native_download(library, os);
    const std::string* path = entry == nullptr ? nullptr : json_text_member(*entry, "path");
    if (path == nullptr || kLibrariesFolder + *path != artifact.path) continue;
    const json* rules = json_member(library, "rules");
    if (!catalog::rule_matches(rules == nullptr ? json() : *rules, os)) continue;
    const json* extract = json_member(library, "extract");
    const json* exclude = extract == nullptr ? nullptr : json_member(*extract, "exclude");
    std::vector<std::string> excluded;
    if (exclude == nullptr || !exclude->is_array()) return excluded;
    // An empty text would leave out every entry.
    for (const json& text : *exclude) {
      if (text.is_string() && !text.get_ref<const std::string&>().empty()) excluded.push_back(text.get<std::string>());
    }
    return excluded;
  }
  return {};
}

}  // namespace

Status unpack_native_archive(model::Core& core, const Plan& plan, const Artifact& artifact, const fs::path& destination,
                             storage::FlushBatch* batch) {
  const storage::ExtractionOptions options{
      .fold_case = false, .excluded = excluded_entries(plan, artifact), .flush_batch = batch};
  return storage::extract_archive_safely(*core.files, core.links, core.data_dir / artifact.path, destination,
                                         kNativesExtractionLimit, options);
}

Status unpack_natives(model::Core& core, const fs::path& game_folder, const Plan& plan) {
  const fs::path natives = game_folder / "natives";
  const fs::path fresh = game_folder / "natives.tolm-new";
  TOLM_TRY(core.files->remove_tree(fresh));
  TOLM_TRY(core.files->create_folders(fresh));
  // Up to the data directory: the game's folder may be made by this very unpack.
  storage::FlushBatch batch(core.data_dir);
  for (const Artifact& artifact : plan.artifacts) {
    if (!artifact.native) continue;
    Status unpacked = model::check_cancelled(core);
    if (unpacked.ok()) unpacked = unpack_native_archive(core, plan, artifact, fresh, &batch);
    if (!unpacked.ok()) {
      (void)core.files->remove_tree(fresh);
      return unpacked;
    }
  }
  const bool written = batch.size() > 0;
  if (const Status flushed = batch.flush(*core.files); !flushed.ok()) {
    (void)core.files->remove_tree(fresh);
    return flushed;
  }
  TOLM_TRY(swap_in_folder(*core.files, fresh, natives));
  return written ? core.files->sync_folder(game_folder) : ok_status();
}

}  // namespace tolm::engine
