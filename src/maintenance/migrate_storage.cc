#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "base/saturating.h"
#include "maintenance/maintenance.h"
#include "maintenance/tree_rules.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "model/progress.h"
#include "model/state_file.h"
#include "storage/atomic_file.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"
#include "storage/tree_copy.h"
#include "storage/tree_walk.h"

namespace tolm::maintenance {
namespace fs = std::filesystem;
namespace {

// The data directory and the destination in their canonical forms.
struct Places {
  fs::path data_dir;
  fs::path destination;
};

struct ListedFile {
  fs::path path;
  fs::path relative;
  uint64_t length = 0;
};

struct Listing {
  std::vector<ListedFile> files;
  uint64_t total = 0;
};

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return os_failure(ec);
  return canonical;
}

Status require_empty(const fs::path& folder) {
  std::error_code ec;
  const fs::directory_iterator it(folder, ec);
  if (ec) return os_failure(ec);
  return it == fs::directory_iterator() ? ok_status() : Status(fail(kDestinationNotEmpty));
}

// Creates the destination and checks where it lies; nothing else is touched.
Result<Places> prepare_destination(platform::FileSystem& files, const storage::LinkGuard& links,
                                   const fs::path& destination, const fs::path& data_dir) {
  TOLM_TRY(storage::refuse_links(links, destination));
  TOLM_TRY(storage::refuse_links(links, data_dir));
  if (!destination.is_absolute()) return fail(kDestinationNotAbsolute);
  TOLM_TRY(files.create_folders(destination));
  Places places;
  TOLM_ASSIGN_OR_RETURN(places.destination, canonical_path(destination));
  TOLM_ASSIGN_OR_RETURN(places.data_dir, canonical_path(data_dir));
  if (lies_within(places.destination, places.data_dir) || lies_within(places.data_dir, places.destination)) {
    return fail(kDestinationOverlaps);
  }
  TOLM_TRY(require_empty(places.destination));
  return places;
}

// Every file of the data directory with its length, in walk order. Folders are not listed, so
// empty ones are not recreated.
Result<Listing> list_files(const fs::path& data_dir) {
  Listing listing;
  TOLM_TRY(storage::walk_tree(data_dir, [&listing](const storage::TreeEntry& entry) -> Status {
    if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
    TOLM_ASSIGN_OR_RETURN(const uint64_t length, entry.length());
    listing.files.push_back(ListedFile{entry.path, entry.relative, length});
    listing.total = saturating_add(listing.total, length);
    return ok_status();
  }));
  return listing;
}

model::Operation progress_record(const Listing& listing, uint64_t verified_files, uint64_t verified_bytes) {
  model::Operation record;
  record.id = kMigrationOperationId;
  record.phase = model::Phase::kCopying;
  record.message =
      "Verified " + std::to_string(verified_files) + " of " + std::to_string(listing.files.size()) + " files";
  record.done = verified_bytes;
  record.total = listing.total;
  record.files = verified_files;
  return record;
}

// Copies every listed file into the destination, each proved by its digest and left for `copied`
// to flush.
Status copy_files(model::Core& core, const Listing& listing, const Places& places, storage::FlushBatch& copied) {
  uint64_t verified_files = 0;
  uint64_t verified_bytes = 0;
  for (const ListedFile& file : listing.files) {
    TOLM_TRY(model::check_cancelled(core));
    const fs::path target = places.destination / file.relative;
    TOLM_TRY(storage::refuse_links(core.links, target));
    TOLM_TRY(core.files->create_folders(target.parent_path()));
    TOLM_ASSIGN_OR_RETURN(const bool verified, storage::copy_file_verified(*core.files, file.path, target,
                                                                           storage::CopyDurability::kWriteBackStarted));
    if (!verified) return fail(kMigrationVerifyFailed);
    copied.add(target);
    verified_bytes = saturating_add(verified_bytes, file.length);
    ++verified_files;
    model::emit_operation(core, progress_record(listing, verified_files, verified_bytes));
  }
  return ok_status();
}

// The copy of state.json was taken at its place in the walk, while operations that hold no busy
// flag (a selection, the preferences, ...) may have saved the library since, to the old place
// only. So the copy is rewritten from the library in memory, and the pointer written, with the
// lock on the library held: a change made before is in the copy, and none can be saved between
// the two writes.
Status switch_to_copy(model::Core& core, const Places& places, const fs::path& base_folder) {
  const nlohmann::json pointer = {{"path", places.destination.string()}, {"schema", 1}};
  const fs::path copy_state = places.destination / model::kStateFileName;
  return core.state.with([&](const model::Data& data) -> Status {
    TOLM_TRY(model::save_state_json(*core.files, core.links, copy_state, data));
    return storage::save_json_pretty(*core.files, core.links, base_folder / model::kStorageLocationFile, pointer);
  });
}

}  // namespace

Status migrate_storage(model::Core& core, std::string_view destination, const fs::path& base_folder,
                       const FreeSpaceProbe& free_space) {
  if (any_game_running(core)) return fail(kStopGamesBeforeMigrating);
  const fs::path chosen{std::string(destination)};
  TOLM_ASSIGN_OR_RETURN(const Places places, prepare_destination(*core.files, core.links, chosen, core.data_dir));
  TOLM_TRY(model::save_state(core));
  TOLM_ASSIGN_OR_RETURN(const Listing listing, list_files(places.data_dir));
  // Asked of the destination itself, which exists by now: a link on the way counts its disk.
  if (free_space(places.destination) < saturating_add(listing.total, kMigrationSafetyMargin))
    return fail(kNotEnoughSpace);
  // Every copied file and the folders up to the destination's parent are on the disk before the
  // pointer sends the next start there: else a power loss soon after could leave the next start
  // on a destination whose files were never written.
  storage::FlushBatch copied(places.destination.parent_path());
  copied.touch(places.destination);
  TOLM_TRY(copy_files(core, listing, places, copied));
  TOLM_TRY(storage::commit_record(
      *core.files, copied, [&] { return switch_to_copy(core, places, base_folder); }, storage::kFlushWorkers));
  model::report_phase(core, "", model::Phase::kReady, kMigrationReady);
  return ok_status();
}

Status migrate_storage(model::Core& core, std::string_view destination, const fs::path& base_folder) {
  return migrate_storage(core, destination, base_folder, [](const fs::path& path) { return free_disk_space(path); });
}

}  // namespace tolm::maintenance
