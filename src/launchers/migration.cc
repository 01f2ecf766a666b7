// The migration of one instance of another launcher into the library: checks first (the instance,
// the version, the disk), then one exclusive new folder, the copy of the instance's items with
// progress, the record of where the game came from, and the library change.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "catalog/version_list.h"
#include "launchers/instance_reader.h"
#include "launchers/launchers.h"
#include "library/game_folder_allocation.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "model/progress.h"
#include "storage/atomic_file.h"
#include "storage/flush_batch.h"
#include "storage/tree_walk.h"

namespace tolm::launchers {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

constexpr uint64_t kBytesPerMb = 1'048'576;
constexpr auto kProgressInterval = std::chrono::milliseconds(150);

// The catalog lists the official releases and snapshots from 1.0 on (catalog::read_version_list).
std::string outside_range(std::string_view version) {
  return "Minecraft " + std::string(version) +
         " is outside TOLM's supported range (1.0 and newer releases and snapshots).";
}

// The version may well be in range: the manifest at hand, maybe a cached one from before the
// version came out, does not name it.
std::string version_not_found(std::string_view version) {
  return "TOLM can't find Minecraft " + std::string(version) +
         " in its version list. Try again when you're online, so TOLM can refresh the list.";
}

Status check_version(const Launchers& launchers, std::string_view version) {
  TOLM_ASSIGN_OR_RETURN(const json manifest, launchers.manifest());
  TOLM_ASSIGN_OR_RETURN(const catalog::VersionStanding standing, catalog::version_standing(manifest, version));
  switch (standing) {
    case catalog::VersionStanding::kListed:
      return ok_status();
    case catalog::VersionStanding::kOutsideListing:
      return fail(outside_range(version));
    case catalog::VersionStanding::kUnknown:
      break;
  }
  return fail(version_not_found(version));
}

std::string not_enough_space(uint64_t bytes) {
  return "Not enough disk space. Copying this instance needs about " + std::to_string(bytes / kBytesPerMb + 256) +
         " MB.";
}

std::string link_inside(const fs::path& path) {
  return decode_utf8_lossy(path.string()) +
         " contains a link or junction. TOLM copies only real files; remove the link and try again.";
}

// The new game's loader: Quilt and Fabric with a loader version, unless only worlds come along.
std::optional<std::string> migrated_loader(const storage::DiscoveredInstance& instance, bool worlds_only) {
  if (worlds_only || !instance.loader_version) return std::nullopt;
  if (instance.loader_kind == "quilt") return "quilt:" + *instance.loader_version;
  if (instance.loader_kind == "fabric") return *instance.loader_version;
  return std::nullopt;
}

// Copies the instance's items into the new game folder, file by file, with progress; each copy,
// its write-back started, joins `copied` for the flush before the game is listed.
class ItemCopy {
 public:
  ItemCopy(const Launchers& launchers, model::Core& core, const storage::DiscoveredInstance& instance,
           std::string game_id, fs::path target, uint64_t total, storage::FlushBatch& copied)
      : launchers_(launchers),
        core_(core),
        copied_(copied),
        instance_links_(instance.path),
        game_dir_(instance.game_dir),
        game_id_(std::move(game_id)),
        target_(std::move(target)),
        total_(total),
        last_report_(launchers.clock.monotonic()) {}

  Status run(bool worlds_only) {
    const storage::TreeWalkOptions options{.links = storage::LinkRule::kVisit,
                                           .special_files = storage::SpecialFileRule::kRefuse,
                                           .check_cancelled = [this] { return model::check_cancelled(core_); }};
    for (const InstanceItem& item : kInstanceItems) {
      if (worlds_only && !item.kept) continue;
      const fs::path root = game_dir_ / item.name;
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(root, ec))) continue;
      if (!storage::refuse_links(instance_links_, root).ok()) return fail(link_inside(root));
      const auto visit = [&](const storage::TreeEntry& entry) {
        // The item itself has no relative path of its own: a file item is just its name.
        return copy_entry(entry, entry.relative.empty() ? fs::path(item.name) : fs::path(item.name) / entry.relative);
      };
      TOLM_TRY(storage::walk_tree(root, visit, options));
    }
    return ok_status();
  }

 private:
  Status copy_entry(const storage::TreeEntry& entry, const fs::path& relative) {
    if (entry.kind == storage::TreeEntryKind::kLink) return fail(link_inside(entry.path));
    const fs::path destination = target_ / relative;
    if (entry.kind == storage::TreeEntryKind::kFolder) {
      copied_.touch(destination);
      return core_.files->create_folders(destination);
    }
    TOLM_ASSIGN_OR_RETURN(const uint64_t length, entry.length());
    TOLM_TRY(core_.files->create_folders(destination.parent_path()));
    const std::string shown = decode_utf8_lossy(relative.string());
    if (const Status copied = core_.files->copy_file(entry.path, destination); !copied.ok()) {
      Failure failure = copied.failure();
      failure.message = "Could not copy " + shown + ": " + failure.message;
      return failure;
    }
    std::error_code ec;
    const uintmax_t written = fs::file_size(destination, ec);
    if (ec || written != length) return fail("Copy check failed for " + shown + ".");
    TOLM_TRY(core_.files->start_write_back(destination));
    copied_.add(destination);
    ++files_;
    done_ = saturating_add(done_, length);
    report(shown);
    return ok_status();
  }

  void report(const std::string& relative) {
    const auto now = launchers_.clock.monotonic();
    if (now - last_report_ <= kProgressInterval) return;
    last_report_ = now;
    model::Operation record;
    record.id = game_id_;
    record.game_id = game_id_;
    record.phase = model::Phase::kCopying;
    record.message = "Copying " + relative + " · " + std::to_string(files_) + " files";
    record.done = done_;
    record.total = total_;
    record.files = files_;
    model::emit_operation(core_, std::move(record));
  }

  const Launchers& launchers_;
  model::Core& core_;
  storage::FlushBatch& copied_;
  const storage::LinkGuard instance_links_;
  const fs::path game_dir_;
  const std::string game_id_;
  const fs::path target_;
  const uint64_t total_;
  std::chrono::steady_clock::time_point last_report_;
  uint64_t files_ = 0;
  uint64_t done_ = 0;
};

// The record of where the game came from: keys in byte order.
json imported_from(const storage::DiscoveredInstance& instance, bool worlds_only, const std::string& date) {
  return json{{"date", date},
              {"instance", instance.name},
              {"loader", instance.loader_kind},
              {"loaderVersion", instance.loader_version ? json(*instance.loader_version) : json()},
              {"schema", 1},
              {"source", instance.source},
              {"version", instance.version},
              {"worldsOnly", worlds_only}};
}

// Steps that fill the new folder, for `copied` to flush; on a failure the caller removes it.
Status fill_game_folder(const Launchers& launchers, model::Core& core, const storage::DiscoveredInstance& instance,
                        const model::Game& game, const fs::path& folder, uint64_t bytes, bool worlds_only,
                        storage::FlushBatch& copied) {
  TOLM_TRY(ItemCopy(launchers, core, instance, game.id, folder, bytes, copied).run(worlds_only));
  TOLM_TRY(model::ensure_game_layout(*core.files, core.links, folder));
  copied.touch(folder);
  return storage::save_json_pretty(*core.files, core.links, folder / "imported-from.json",
                                   imported_from(instance, worlds_only, format_rfc3339(launchers.clock.now())));
}

}  // namespace

uint32_t migrated_memory_mb(std::optional<uint32_t> instance_memory_mb, uint64_t memory_ceiling_mb) {
  const uint64_t own = instance_memory_mb.value_or(kDefaultInstanceMemoryMb);
  if (own < kMinimumMemoryMb) return kMinimumMemoryMb;
  const uint64_t capped = std::min(own, std::max<uint64_t>(memory_ceiling_mb, kMinimumMemoryMb));
  return static_cast<uint32_t>(capped / 512 * 512);
}

void apply_instance_settings(model::Game& game, const storage::DiscoveredInstance& instance, uint64_t memory_ceiling_mb,
                             const SettingChecks& checks) {
  const std::optional<uint32_t> own =
      instance.memory && library::fits_memory(*instance.memory, checks.total_memory) ? instance.memory : std::nullopt;
  game.memory = migrated_memory_mb(own, memory_ceiling_mb);
  if (instance.width && instance.height && library::check_window_size(*instance.width, *instance.height).ok()) {
    game.width = instance.width;
    game.height = instance.height;
  }
  // Arguments TOLM sets itself (memory, class path, agents) are left behind one by one; the rest
  // come along.
  std::vector<std::string> accepted;
  for (const std::string& argument : instance.jvm_args) {
    if (checks.jvm_options({argument}).ok()) accepted.push_back(argument);
  }
  game.jvm_args = library::checked_jvm_options(accepted, checks.jvm_options).value_or({});
}

Result<std::string> migrate_instance(const Launchers& launchers, model::Core& core, std::string_view instance_folder,
                                     bool worlds_only, uint64_t memory_ceiling_mb,
                                     const maintenance::FreeSpaceProbe& free_space, const SettingChecks& checks) {
  const std::optional<storage::DiscoveredInstance> found = read_launcher_instance(fs::path(instance_folder));
  if (!found) return fail(kNoLongerAnInstance);
  const storage::DiscoveredInstance& instance = *found;
  const bool only_worlds = worlds_only || !instance.supported;

  TOLM_TRY(check_version(launchers, instance.version));

  const uint64_t bytes = instance_item_bytes(instance.game_dir, only_worlds);
  if (free_space(core.data_dir) < saturating_add(bytes, kMigrationSpareBytes)) return fail(not_enough_space(bytes));

  model::Game game;
  game.id = new_uuid_v4();
  game.name = instance.name.empty() ? instance.source + " " + instance.version : instance.name;
  game.version = instance.version;
  game.loader = migrated_loader(instance, only_worlds);
  apply_instance_settings(game, instance, memory_ceiling_mb, checks);
  game.installed = false;
  game.created = format_rfc3339(launchers.clock.now());
  // The folder is made here, exclusively: whatever happens below, only this folder is removed.
  TOLM_ASSIGN_OR_RETURN(std::string folder_name, library::allocate_game_folder(core, game.name, game.version));
  const fs::path folder = core.layout().game_folder(folder_name);
  game.folder = std::move(folder_name);

  model::report_phase(core, game.id, model::Phase::kCopying, "Copying " + game.name + " from " + instance.source);
  storage::FlushBatch copied(core.data_dir);
  const Status filled = fill_game_folder(launchers, core, instance, game, folder, bytes, only_worlds, copied);
  TOLM_TRY(library::list_filled_game(core, folder, filled, copied, [&](model::Data& data) {
    data.games.push_back(game);
    data.selected_game = game.id;
    data.preferences.setup_done = true;
  }));
  return game.id;
}

}  // namespace tolm::launchers
