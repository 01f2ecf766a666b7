/*
 * Builds the JSON records of an import or a restore, writes them to one file in the game folder
 * and reads that file back to decide whether the game must wait. An "applying" record names its
 * stage; the "complete" record that replaces it makes pending_recovery answer none.
 * read_transaction_text has to run before the first save if put_back_transaction is to undo it.
 * Nothing is kept in memory between calls: the file is the shared state.
 */
#include "model/transaction.h"

#include <system_error>

#include "model/whole_file.h"
#include "storage/atomic_file.h"

namespace tolm::model {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A member of another type counts as absent: {"backup": 7} reads like a record without `backup`,
// and get never throws.
std::optional<std::string> text_member(const json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

json applying_import(std::string_view backup, const fs::path& stage) {
  return {{"backup", backup}, {"schema", 1}, {"stage", stage.string()}, {"state", "applying"}};
}

json completed_import(std::string_view backup) { return {{"backup", backup}, {"schema", 1}, {"state", "complete"}}; }

json applying_restore(std::string_view safety, std::string_view restoring, const fs::path& stage) {
  return {
      {"backup", safety}, {"restoring", restoring}, {"schema", 1}, {"stage", stage.string()}, {"state", "applying"}};
}

json restored_from(std::string_view backup) { return {{"restoredFrom", backup}, {"schema", 1}, {"state", "complete"}}; }

Status save_transaction(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& game_folder,
                        const json& record) {
  return storage::save_json_pretty(files, links, game_folder / kTransactionFile, record);
}

Status commit_transaction(platform::FileSystem& files, storage::FlushBatch& written, const storage::LinkGuard& links,
                          const fs::path& game_folder, const json& record, size_t workers) {
  return storage::commit_json_record(files, written, links, game_folder / kTransactionFile, record, workers);
}

Result<std::optional<std::string>> read_transaction_text(const fs::path& game_folder) {
  const fs::path file = game_folder / kTransactionFile;
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling one goes on to the read and fails there
  // instead of passing for no file.
  if (!fs::exists(fs::symlink_status(file, ec))) return std::optional<std::string>();
  TOLM_ASSIGN_OR_RETURN(std::string text, read_whole_file(file));
  return std::optional<std::string>(std::move(text));
}

void put_back_transaction(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& game_folder,
                          const std::optional<std::string>& text) {
  const fs::path file = game_folder / kTransactionFile;
  if (text) {
    (void)storage::write_file_atomic(files, links, file, *text);
  } else {
    (void)files.remove(file);
  }
}

void remove_transaction_temporaries(platform::FileSystem& files, const fs::path& game_folder) {
  storage::remove_stale_temporaries(files, game_folder / kTransactionFile);
}

void remove_transaction_temporaries(platform::FileSystem& files, const fs::path& game_folder,
                                    std::span<const fs::directory_entry> entries) {
  storage::remove_stale_temporaries(files, game_folder / kTransactionFile, entries);
}

std::optional<PendingRecovery> pending_recovery(const fs::path& game_folder) {
  const Result<std::string> text = read_whole_file(game_folder / kTransactionFile);
  if (!text) return std::nullopt;
  // With exceptions off, malformed text parses to a discarded value, which is no object and so
  // ends as none below.
  const json record = json::parse(*text, nullptr, false);
  if (!record.is_object() || text_member(record, "state") != "applying") return std::nullopt;
  PendingRecovery recovery;
  // A restore's record holds two backups, and `backup` is the safety copy, so `restoring` is
  // looked up first: {"backup": "s1", "restoring": "b7"} gives kRestore with b7.
  const std::optional<std::string> restoring = text_member(record, "restoring");
  if (restoring) {
    recovery.kind = PendingRecovery::Kind::kRestore;
    recovery.backup = *restoring;
  } else {
    recovery.backup = text_member(record, "backup").value_or("");
  }
  if (const std::optional<std::string> stage = text_member(record, "stage")) recovery.stage = fs::path(*stage);
  return recovery;
}

Failure recovery_refusal(const PendingRecovery& recovery) {
  // A restore whose `restoring` is an empty text has no backup to name, so it gets the import's
  // sentence.
  if (recovery.kind == PendingRecovery::Kind::kRestore && !recovery.backup.empty()) {
    return fail("A restore was interrupted. Restore backup " + recovery.backup + " again before playing.");
  }
  return fail(kImportNeedsRecovery);
}

}  // namespace tolm::model
