#include "imports/backups.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/uuid.h"
#include "model/library.h"
#include "model/whole_file.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"
#include "storage/path_safety.h"
#include "storage/tree_copy.h"
#include "storage/tree_walk.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTransactionFile = "transaction.json";

// What is at one item's place, links followed: a link there is refused by the copy itself.
enum class ItemKind { kMissing, kFolder, kFile, kOther };

ItemKind item_kind(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return ItemKind::kFolder;
  if (fs::is_regular_file(status)) return ItemKind::kFile;
  // A dangling link is something too: the copy refuses it as a link.
  return fs::exists(fs::symlink_status(path, ec)) ? ItemKind::kOther : ItemKind::kMissing;
}

// Copies the item at `source` to `target` (whose folder exists), proved by SHA-256; a missing
// item is skipped.
Status copy_item(model::Core& core, const fs::path& source, const fs::path& target) {
  switch (item_kind(source)) {
    case ItemKind::kMissing:
      return ok_status();
    case ItemKind::kFolder:
      return storage::copy_tree_verified(*core.files, core.links, source, target);
    case ItemKind::kFile: {
      TOLM_TRY(storage::refuse_links(core.links, source));
      TOLM_TRY(storage::refuse_links(core.links, target));
      TOLM_ASSIGN_OR_RETURN(const bool verified, storage::copy_file_verified(*core.files, source, target));
      return verified ? ok_status() : Status(fail(kCopyVerificationFailed));
    }
    case ItemKind::kOther:
      TOLM_TRY(storage::refuse_links(core.links, source));
      return fail(storage::kUnsupportedFileType);
  }
  return ok_status();
}

// Copies every item present in `from` into `to`.
Status copy_items(model::Core& core, const fs::path& from, const fs::path& to) {
  for (const std::string_view item : kBackupItems) TOLM_TRY(copy_item(core, from / item, to / item));
  return ok_status();
}

// The bytes of the game's transaction.json as it was before the restore; none when there is no
// such file.
Result<std::optional<std::string>> earlier_transaction(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return std::optional<std::string>();
  TOLM_ASSIGN_OR_RETURN(std::string bytes, model::read_whole_file(file));
  return std::optional<std::string>(std::move(bytes));
}

// The checks of a restore before anything is touched: the backup id as one path part, whose
// receipt must be there.
Status check_backup(model::Core& core, std::string_view game_id, std::string_view backup_id) {
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(backup_id));
  if (relative.has_parent_path() || relative.string() != backup_id) return fail(kInvalidBackupId);
  std::error_code ec;
  const fs::path receipt = core.layout().backup_receipt(game_id, backup_id);
  if (!fs::is_regular_file(fs::symlink_status(receipt, ec))) return fail(kBackupReceiptMissing);
  return ok_status();
}

// The folder of files that an import set aside, when `transaction` (transaction.json's bytes) is
// that import's, still applying, with `backup_id` as its backup: restoring that backup recovers
// from the interrupted import, those files included.
std::optional<fs::path> interrupted_import_holding(const fs::path& game, const std::optional<std::string>& transaction,
                                                   std::string_view backup_id) {
  if (!transaction) return std::nullopt;
  const json record = json::parse(*transaction, nullptr, false);
  if (!record.is_object() || record.value("state", json()) != json("applying") ||
      record.value("backup", json()) != json(backup_id)) {
    return std::nullopt;
  }
  return before_import_folder(game, backup_id);
}

// One restore in progress: the renames it made, so that a failure can take them back.
class RestoreSwap {
 public:
  // `held`: the folder of files an interrupted import set aside, to be put back with the items;
  // none when the restore is not the recovery of that import.
  RestoreSwap(model::Core& core, fs::path game, std::string safety_id, std::optional<fs::path> held)
      : core_(core),
        game_(std::move(game)),
        staging_(restore_staging(game_, safety_id)),
        holding_(holding_folder(game_, safety_id)),
        transaction_(game_ / kTransactionFile),
        held_(std::move(held)) {}

  const fs::path& staging() const { return staging_; }

  // Copies the backup's items into the staging folder; on a failure the staging goes again.
  Status stage(const fs::path& backup) {
    Status staged = core_.files->create_folders(staging_);
    if (staged) staged = copy_items(core_, backup, staging_);
    if (!staged) (void)core_.files->remove_tree(staging_);
    return staged;
  }

  // From "applying" to the restored form; on a failure everything is moved back.
  Status apply(std::optional<std::string> earlier, const json& applying, const json& restored) {
    earlier_ = std::move(earlier);
    if (Status written = save(applying); !written) {
      (void)core_.files->remove_tree(staging_);
      return written;
    }
    Status done = swap_items();
    if (done) done = core_.files->remove(staging_);
    if (done) done = core_.files->sync_file_system(game_);
    if (done) done = save(restored);
    if (!done) undo();
    return done;
  }

 private:
  Status save(const json& value) { return storage::save_json_pretty(*core_.files, core_.links, transaction_, value); }

  Status move(const fs::path& from, const fs::path& to) {
    TOLM_TRY(core_.files->rename(from, to));
    moves_.emplace_back(from, to);
    return ok_status();
  }

  Status swap_items() {
    for (const std::string_view item : kBackupItems) {
      const fs::path place = game_ / item;
      std::error_code ec;
      if (fs::exists(fs::symlink_status(place, ec))) {
        if (!made_holding_) {
          TOLM_TRY(core_.files->create_folders(holding_));
          made_holding_ = true;
        }
        TOLM_TRY(move(place, holding_ / item));
      }
      if (fs::exists(fs::symlink_status(staging_ / item, ec))) TOLM_TRY(move(staging_ / item, place));
    }
    return held_ ? put_back_held() : ok_status();
  }

  // The files an import replaced outside the items go back to their places; what stands there now
  // is kept in the holding folder.
  Status put_back_held() {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(*held_, ec))) return ok_status();
    TOLM_TRY(storage::walk_tree(*held_, [&](const storage::TreeEntry& entry) -> Status {
      if (entry.kind == storage::TreeEntryKind::file) files.push_back(entry.relative);
      return ok_status();
    }));
    for (const fs::path& relative : files) {
      const fs::path place = game_ / relative;
      TOLM_TRY(storage::refuse_links(core_.links, place));
      if (fs::exists(fs::symlink_status(place, ec))) {
        TOLM_TRY(core_.files->create_folders((holding_ / relative).parent_path()));
        made_holding_ = true;
        TOLM_TRY(move(place, holding_ / relative));
      }
      TOLM_TRY(core_.files->create_folders(place.parent_path()));
      TOLM_TRY(move(*held_ / relative, place));
    }
    return ok_status();
  }

  // Takes the renames back in reverse, then the staging, the holding folder and the transaction
  // file. A rename that cannot be taken back leaves "applying", which keeps the game from being
  // launched until a restore completes.
  void undo() {
    if (!core_.files->create_folders(staging_)) return;
    for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
      if (!core_.files->rename(move->second, move->first)) return;
    }
    (void)core_.files->remove_tree(staging_);
    if (made_holding_) (void)core_.files->remove(holding_);
    if (earlier_) {
      (void)storage::write_file_atomic(*core_.files, core_.links, transaction_, *earlier_);
    } else {
      (void)core_.files->remove(transaction_);
    }
  }

  model::Core& core_;
  const fs::path game_;
  const fs::path staging_;
  const fs::path holding_;
  const fs::path transaction_;
  const std::optional<fs::path> held_;
  std::optional<std::string> earlier_;
  std::vector<std::pair<fs::path, fs::path>> moves_;
  bool made_holding_ = false;
};

}  // namespace

std::string backup_id_for(SystemTime time, std::string_view uuid) {
  using namespace std::chrono;
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(floor<seconds>(time - day));
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d-", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return std::string(stamp) + std::string(uuid.substr(0, 8));
}

fs::path holding_folder(const fs::path& game_folder, std::string_view safety_id) {
  return game_folder / (".before-restore-" + std::string(safety_id));
}

fs::path before_import_folder(const fs::path& game_folder, std::string_view backup_id) {
  return game_folder / (".before-import-" + std::string(backup_id));
}

fs::path restore_staging(const fs::path& game_folder, std::string_view safety_id) {
  return game_folder / (".restore-" + std::string(safety_id));
}

Result<std::string> make_backup(const platform::Clock& clock, model::Core& core, std::string_view game_id) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path game, model::game_folder(core, game_id));
  const std::string id = backup_id_for(clock.now(), new_uuid_v4());
  const fs::path folder = core.layout().game_backups(game_id) / id;
  TOLM_TRY(storage::refuse_links(core.links, folder));
  TOLM_TRY(core.files->create_folders(folder));
  TOLM_TRY(copy_items(core, game, folder));
  // The receipt vouches for the copies: they reach the disk before it does.
  TOLM_TRY(core.files->sync_file_system(folder));
  const json receipt = {
      {"created", format_rfc3339(clock.now())}, {"game", std::string(game_id)}, {"id", id}, {"schema", 1}};
  TOLM_TRY(storage::save_json_pretty(*core.files, core.links, core.layout().backup_receipt(game_id, id), receipt));
  return id;
}

Status restore_from_backup(const platform::Clock& clock, model::Core& core, std::string_view game_id,
                           std::string_view backup_id) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  // The game id is checked before it names any path.
  TOLM_TRY(model::find_game(core, game_id));
  TOLM_TRY(check_backup(core, game_id, backup_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path game, model::game_folder(core, game_id));
  TOLM_ASSIGN_OR_RETURN(std::optional<std::string> earlier, earlier_transaction(game / kTransactionFile));
  TOLM_ASSIGN_OR_RETURN(const std::string safety_id, make_backup(clock, core, game_id));

  RestoreSwap swap(core, game, safety_id, interrupted_import_holding(game, earlier, backup_id));
  TOLM_TRY(swap.stage(core.layout().game_backups(game_id) / std::string(backup_id)));
  const json applying = {
      {"backup", safety_id}, {"schema", 1}, {"stage", swap.staging().string()}, {"state", "applying"}};
  const json restored = {{"restoredFrom", std::string(backup_id)}, {"schema", 1}, {"state", "complete"}};
  return swap.apply(std::move(earlier), applying, restored);
}

}  // namespace tolm::imports
