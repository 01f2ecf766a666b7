#include "imports/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/json_member.h"
#include "base/uuid.h"
#include "model/data_layout.h"
#include "model/library.h"
#include "model/transaction.h"
#include "model/whole_file.h"
#include "platform/file_locks.h"
#include "platform/path_status.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"
#include "storage/tree_copy.h"
#include "storage/tree_walk.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Copies what is at `source` (a folder, a file, a link kept as a link) to `target`, whose folder
// exists, each file proved by SHA-256 and left for `batch` to flush; nothing there is skipped.
Status copy_entry(model::Core& core, const fs::path& source, const fs::path& target, storage::FlushBatch& batch) {
  if (!platform::exists_at(source)) return ok_status();
  return storage::copy_tree_verified(*core.files, core.links, source, target,
                                     {.links = storage::LinkCopy::kRecreate,
                                      .name_special_files = true,
                                      .batch = &batch,
                                      .workers = storage::kCopyWorkers});
}

// The game's items and its `outside` paths into the folder `to` (outside paths under
// kOutsideFolder), for `batch` to flush.
Status copy_content(model::Core& core, const fs::path& game, const fs::path& to, const std::vector<fs::path>& outside,
                    storage::FlushBatch& batch) {
  for (const std::string_view item : kBackupItems) TOLM_TRY(copy_entry(core, game / item, to / item, batch));
  for (const fs::path& relative : outside) {
    // A file beside the items that an import replaces through a link would be written elsewhere.
    TOLM_TRY(storage::refuse_links_naming(core.links, game / relative));
    if (!platform::exists_at(game / relative)) continue;
    const fs::path target = to / kOutsideFolder / relative;
    TOLM_TRY(core.files->create_folders(target.parent_path()));
    TOLM_TRY(copy_entry(core, game / relative, target, batch));
  }
  return ok_status();
}

// A world in `saves` that another program has open (a server, another launcher, the game started
// by hand) holds its session.lock; copying it then gives a world caught half-written, and moving
// it away pulls it from under that program.
Status refuse_open_worlds(const fs::path& game) {
  const fs::path saves = game / "saves";
  // A linked saves is another launcher's: it is neither copied nor moved through the link.
  if (!platform::is_folder_at(saves)) return ok_status();
  std::error_code ec;
  for (fs::directory_iterator it(saves, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_error;
    if (!fs::is_directory(it->symlink_status(status_error))) continue;
    TOLM_ASSIGN_OR_RETURN(const bool locked, platform::file_locked_elsewhere(it->path() / "session.lock"));
    if (locked) {
      return fail("The world \"" + it->path().filename().string() +
                  "\" is open in another program. Close it there, then try again.");
    }
  }
  return ok_status();
}

// `paths` sorted, each once, without those inside the items (the items cover them whole).
std::vector<fs::path> outside_paths(std::vector<fs::path> paths) {
  std::erase_if(paths, [](const fs::path& path) { return path.empty() || is_backup_item(path); });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// The paths the receipt of the backup folder lists outside the items; a receipt without the
// list lists none.
Result<std::vector<fs::path>> listed_outside(const fs::path& backup) {
  const Result<std::string> text = model::read_whole_file(backup / "backup.json");
  if (!text) return std::vector<fs::path>();
  const json receipt = json::parse(*text, nullptr, false);
  const json* listed = json_member(receipt, "outside");
  std::vector<fs::path> paths;
  if (listed == nullptr || !listed->is_array()) return paths;
  for (const json& path : *listed) {
    if (!path.is_string()) continue;
    TOLM_ASSIGN_OR_RETURN(fs::path relative, storage::safe_relative_path(path.get<std::string>()));
    paths.push_back(std::move(relative));
  }
  return outside_paths(std::move(paths));
}

// The files under `folder`, relative to it; none when it is not a folder.
std::vector<fs::path> files_below(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!platform::is_folder_at(folder)) return files;
  (void)storage::walk_tree(folder,
                           [&](const storage::TreeEntry& entry) -> Status {
                             if (entry.kind == storage::TreeEntryKind::kFile) files.push_back(entry.relative);
                             return ok_status();
                           },
                           {.links = storage::LinkRule::kSkip, .special_files = storage::SpecialFileRule::kVisit});
  return files;
}

// Removes the folders below `folder`, and it, that are empty, deepest first.
void remove_empty_folders(model::Core& core, const fs::path& folder) {
  std::vector<fs::path> folders;
  (void)storage::walk_tree(folder,
                           [&](const storage::TreeEntry& entry) -> Status {
                             if (entry.kind == storage::TreeEntryKind::kFolder) folders.push_back(entry.path);
                             return ok_status();
                           },
                           {.links = storage::LinkRule::kSkip, .special_files = storage::SpecialFileRule::kVisit});
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code ec;
    if (fs::is_empty(*it, ec) && !ec) (void)core.files->remove(*it);
  }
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

// Removes the folders under the game's backups that have no receipt: backups that never finished.
void remove_unfinished_backups(model::Core& core, const fs::path& backups) {
  if (!storage::refuse_links(core.links, backups).ok()) return;
  std::error_code ec;
  for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_error;
    if (!fs::is_directory(it->symlink_status(status_error))) continue;
    if (!fs::is_regular_file(fs::symlink_status(it->path() / "backup.json", status_error))) {
      (void)core.files->remove_tree(it->path());
    }
  }
}

// The backup's folder filled, flushed and vouched for by its receipt.
Status fill_backup(const Imports& imports, model::Core& core, std::string_view game_id, const std::string& id,
                   const fs::path& game, const fs::path& folder, const std::vector<fs::path>& outside) {
  storage::FlushBatch batch(core.data_dir);
  TOLM_TRY(copy_content(core, game, folder, outside, batch));
  json receipt = {
      {"created", format_rfc3339(imports.clock.now())}, {"game", std::string(game_id)}, {"id", id}, {"schema", 1}};
  if (!outside.empty()) {
    json listed = json::array();
    for (const fs::path& path : outside) listed.push_back(path.generic_string());
    receipt["outside"] = std::move(listed);
  }
  // The receipt vouches for the copies: they reach the disk before it does.
  return storage::commit_json_record(*core.files, batch, core.links, core.layout().backup_receipt(game_id, id), receipt,
                                     storage::kFlushWorkers);
}

// One restore in progress: the renames it made, so that a failure can take them back.
class RestoreSwap {
 public:
  // `outside`: the paths beside the items that the restored backup covers; `held`: the folder of
  // files an import of an earlier version set aside, put back with them (none when absent).
  RestoreSwap(model::Core& core, fs::path game, std::string safety_id, std::vector<fs::path> outside,
              std::optional<fs::path> held)
      : core_(core),
        game_(std::move(game)),
        staging_(restore_staging(game_, safety_id)),
        holding_(holding_folder(game_, safety_id)),
        outside_(std::move(outside)),
        held_(std::move(held)) {}

  const fs::path& staging() const { return staging_; }

  // Copies the backup's content into the staging folder and flushes it; on a failure the
  // staging goes again.
  Status stage(const fs::path& backup) {
    storage::FlushBatch batch(game_);
    Status staged = core_.files->create_folders(staging_);
    if (staged) staged = copy_entries(backup, batch);
    if (staged) staged = batch.flush(*core_.files, storage::kFlushWorkers);
    if (!staged) (void)core_.files->remove_tree(staging_);
    return staged;
  }

  // From "applying" to the restored form; on a failure everything is moved back.
  Status apply(std::optional<std::string> earlier, const json& applying, const json& restored) {
    earlier_ = std::move(earlier);
    if (Status written = save(applying); !written) {
      // A write whose folder flush failed is in place all the same.
      model::put_back_transaction(*core_.files, core_.links, game_, earlier_);
      (void)core_.files->remove_tree(staging_);
      return written;
    }
    Status done = swap_items();
    if (done) done = swap_outside();
    if (done && held_) done = put_back_held();
    if (done) done = core_.files->remove_tree(staging_);
    // The restored form vouches for the moves: the files' own data reached the disk before they
    // moved, and the folders that gained or lost an entry are flushed before it is written.
    if (done) done = model::commit_transaction(*core_.files, moved_, core_.links, game_, restored);
    if (!done) undo();
    if (done && held_) remove_empty_folders(core_, *held_);
    return done;
  }

 private:
  Status copy_entries(const fs::path& backup, storage::FlushBatch& batch) {
    for (const std::string_view item : kBackupItems) TOLM_TRY(copy_entry(core_, backup / item, staging_ / item, batch));
    return copy_entry(core_, backup / kOutsideFolder, staging_ / kOutsideFolder, batch);
  }

  Status save(const json& value) { return model::save_transaction(*core_.files, core_.links, game_, value); }

  Status move(const fs::path& from, const fs::path& to) {
    TOLM_TRY(core_.files->rename(from, to));
    moves_.emplace_back(from, to);
    // The staging is gone by the flush; the other folders stay until the record is written.
    const bool from_staging =
        std::mismatch(staging_.begin(), staging_.end(), from.begin(), from.end()).first == staging_.end();
    if (!from_staging) moved_.touch(from.parent_path());
    moved_.touch(to.parent_path());
    return ok_status();
  }

  // What stands at `relative` in the game goes to the same place in the holding folder.
  Status hold(const fs::path& relative) {
    const fs::path place = game_ / relative;
    // Moving a path through a link would move what lies elsewhere.
    TOLM_TRY(storage::refuse_links_naming(core_.links, place.parent_path()));
    if (!platform::exists_at(place)) return ok_status();
    TOLM_TRY(core_.files->create_folders((holding_ / relative).parent_path()));
    made_holding_ = true;
    return move(place, holding_ / relative);
  }

  // `from` into the game at `relative`.
  Status put(const fs::path& from, const fs::path& relative) {
    if (!platform::exists_at(from)) return ok_status();
    TOLM_TRY(core_.files->create_folders((game_ / relative).parent_path()));
    return move(from, game_ / relative);
  }

  Status swap_items() {
    for (const std::string_view item : kBackupItems) {
      TOLM_TRY(hold(item));
      TOLM_TRY(put(staging_ / item, item));
    }
    return ok_status();
  }

  // Each path the backup covers beside the items ends as the backup has it: its copy, or nothing
  // where the backup has none (a file the import added).
  Status swap_outside() {
    for (const fs::path& relative : outside_) {
      TOLM_TRY(hold(relative));
      TOLM_TRY(put(staging_ / kOutsideFolder / relative, relative));
    }
    return ok_status();
  }

  Status put_back_held() {
    for (const fs::path& relative : files_below(*held_)) {
      TOLM_TRY(hold(relative));
      TOLM_TRY(put(*held_ / relative, relative));
    }
    return ok_status();
  }

  // Takes the renames back in reverse, then the staging, the holding folder and the transaction
  // file. A rename that cannot be taken back leaves "applying", which keeps the game from being
  // launched until a restore completes.
  void undo() {
    for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
      if (!core_.files->create_folders(move->first.parent_path())) return;
      if (!core_.files->rename(move->second, move->first)) return;
    }
    (void)core_.files->remove_tree(staging_);
    if (made_holding_) remove_empty_folders(core_, holding_);
    model::put_back_transaction(*core_.files, core_.links, game_, earlier_);
  }

  model::Core& core_;
  const fs::path game_;
  const fs::path staging_;
  const fs::path holding_;
  const std::vector<fs::path> outside_;
  const std::optional<fs::path> held_;
  std::optional<std::string> earlier_;
  std::vector<std::pair<fs::path, fs::path>> moves_;
  // The folders the moves changed, below the game folder.
  storage::FlushBatch moved_{game_};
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
  return model::GameLayout(game_folder).restore_holding(safety_id);
}

fs::path before_import_folder(const fs::path& game_folder, std::string_view backup_id) {
  return game_folder / (".before-import-" + std::string(backup_id));
}

fs::path restore_staging(const fs::path& game_folder, std::string_view safety_id) {
  return game_folder / (".restore-" + std::string(safety_id));
}

Result<std::string> backup_game_content(const Imports& imports, model::Core& core, std::string_view game_id,
                                        const std::vector<fs::path>& outside) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path game, model::game_folder(core, game_id));
  TOLM_TRY(refuse_open_worlds(game));
  // A sweep of the game's unfinished backups waits: this one has no receipt until it ends.
  const KeyedLocks::Held held = imports.backup_locks->lock(game_id);
  const std::string id = backup_id_for(imports.clock.now(), new_uuid_v4());
  const fs::path folder = core.layout().game_backups(game_id) / id;
  TOLM_TRY(storage::refuse_links(core.links, folder));
  TOLM_TRY(core.files->create_folders(folder));
  // A backup cut short would hold the disk space the next attempt needs.
  if (Status filled = fill_backup(imports, core, game_id, id, game, folder, outside_paths(outside)); !filled) {
    (void)core.files->remove_tree(folder);
    return filled.failure();
  }
  return id;
}

Status restore_backup(const Imports& imports, model::Core& core, std::string_view game_id, std::string_view backup_id) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  // The game id is checked before it names any path.
  TOLM_TRY(model::find_game(core, game_id));
  TOLM_TRY(check_backup(core, game_id, backup_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path game, model::game_folder(core, game_id));
  sweep_leftovers(imports, core, game_id);
  const fs::path backup = core.layout().game_backups(game_id) / std::string(backup_id);
  TOLM_ASSIGN_OR_RETURN(std::vector<fs::path> outside, listed_outside(backup));
  const fs::path held_folder = before_import_folder(game, backup_id);
  const std::optional<fs::path> held =
      platform::is_folder_at(held_folder) ? std::optional<fs::path>(held_folder) : std::optional<fs::path>();
  // The safety backup covers every path the restore may replace.
  std::vector<fs::path> covered = outside;
  for (const fs::path& relative : files_below(held_folder)) covered.push_back(relative);
  TOLM_ASSIGN_OR_RETURN(std::optional<std::string> earlier, model::read_transaction_text(game));
  TOLM_ASSIGN_OR_RETURN(const std::string safety_id, backup_game_content(imports, core, game_id, covered));

  RestoreSwap swap(core, game, safety_id, std::move(outside), held);
  TOLM_TRY(swap.stage(backup));
  // A world opened while the backup was copied stays where its program has it.
  if (Status closed = refuse_open_worlds(game); !closed) {
    (void)core.files->remove_tree(swap.staging());
    return closed;
  }
  TOLM_TRY(swap.apply(std::move(earlier), model::applying_restore(safety_id, backup_id, swap.staging()),
                      model::restored_from(backup_id)));
  // The staging a restore or import that stopped half-way left is no longer needed by anyone.
  sweep_leftovers(imports, core, game_id);
  return ok_status();
}

void remove_game_leftovers(model::Core& core, const fs::path& game, std::span<const fs::directory_entry> entries) {
  model::remove_transaction_temporaries(*core.files, game, entries);
  std::vector<fs::path> stagings;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code status_error;
    if ((name.starts_with(".restore-") || name.starts_with(".import-")) &&
        fs::is_directory(entry.symlink_status(status_error))) {
      stagings.push_back(entry.path());
    }
  }
  // Most game folders hold none, and then their transaction need not be read.
  if (stagings.empty()) return;
  const std::optional<model::PendingRecovery> pending = model::pending_recovery(game);
  for (const fs::path& staging : stagings) {
    if (pending && pending->stage && pending->stage->lexically_normal() == staging.lexically_normal()) continue;
    (void)core.files->remove_tree(staging);
  }
}

void remove_leftovers(model::Core& core) {
  const std::vector<model::Game> games = core.state.with([](const model::Data& data) { return data.games; });
  for (const model::Game& game : games) {
    // Each record resolved as it stands: a search by id per game would cost the square of the
    // library's size.
    if (const Result<fs::path> folder = model::game_folder_of(core, game); folder.ok())
      remove_game_leftovers(core, *folder);
  }
  remove_backup_leftovers(core);
}

void remove_game_leftovers(model::Core& core, const fs::path& game) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  remove_game_leftovers(core, game, entries);
}

void remove_backup_leftovers(model::Core& core) {
  // The backups of every game, those no longer in the library included.
  const fs::path backups = core.layout().backups();
  if (!storage::refuse_links(core.links, backups).ok()) return;
  std::error_code ec;
  for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_error;
    if (fs::is_directory(it->symlink_status(status_error))) remove_unfinished_backups(core, it->path());
  }
}

void sweep_leftovers(const Imports& imports, model::Core& core, std::string_view game_id) {
  const Result<fs::path> game = model::game_folder(core, game_id);
  if (!game.ok()) return;
  remove_game_leftovers(core, *game);
  const KeyedLocks::Held held = imports.backup_locks->lock(game_id);
  remove_unfinished_backups(core, core.layout().game_backups(game_id));
}

}  // namespace tolm::imports
