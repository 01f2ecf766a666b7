// A game's transaction.json: the record that an import or a restore is changing the game's files
// (state "applying") or has finished (state "complete"). While it says "applying" the game is
// held back from launching and from a new import until a backup is restored. The records are
// built, written and read back here, once for every caller; no other code names the file.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/data_layout.h"
#include "platform/file_system.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"

namespace tolm::model {

inline constexpr const char* kImportNeedsRecovery =
    "An interrupted import needs recovery. Restore the pre-import backup before playing.";

// {backup, schema 1, stage, state "applying"}: an import that made backup `backup` is moving the
// files it staged in `stage` into the game.
nlohmann::json applying_import(std::string_view backup, const std::filesystem::path& stage);
// {backup, schema 1, state "complete"}: every file of that import is in the game.
nlohmann::json completed_import(std::string_view backup);
// {backup, restoring, schema 1, stage, state "applying"}: a restore that made the safety backup
// `safety` is putting backup `restoring`, staged in `stage`, in place of the game's content.
nlohmann::json applying_restore(std::string_view safety, std::string_view restoring,
                                const std::filesystem::path& stage);
// {restoredFrom, schema 1, state "complete"}: the game's content is that of backup `backup`.
nlohmann::json restored_from(std::string_view backup);

// Writes `record` (one of the forms above) as the transaction.json of the game in `game_folder`
// through the atomic writer, with `links`; fails with the writer's text.
Status save_transaction(platform::FileSystem& files, const storage::LinkGuard& links,
                        const std::filesystem::path& game_folder, const nlohmann::json& record);
// save_transaction once `written` is on the disk (storage::commit_record, its files' flushes on
// `workers` threads): a "complete" form vouches for the files the import or restore put in place.
Status commit_transaction(platform::FileSystem& files, storage::FlushBatch& written, const storage::LinkGuard& links,
                          const std::filesystem::path& game_folder, const nlohmann::json& record, size_t workers = 1);

// The game's transaction.json as it stands, for put_back_transaction: none when there is no such
// file; fails with read_whole_file's text when there is one that cannot be read.
Result<std::optional<std::string>> read_transaction_text(const std::filesystem::path& game_folder);
// Puts back what read_transaction_text gave: that text, through the atomic writer, or no file.
// Best effort: a failure leaves whatever the record says.
void put_back_transaction(platform::FileSystem& files, const storage::LinkGuard& links,
                          const std::filesystem::path& game_folder, const std::optional<std::string>& text);
// Removes what killed atomic writes of the game's transaction.json left beside it; only while no
// one writes it (see storage::remove_stale_temporaries).
// The second form looks among `entries`, the game folder's listing its caller has made.
void remove_transaction_temporaries(platform::FileSystem& files, const std::filesystem::path& game_folder);
void remove_transaction_temporaries(platform::FileSystem& files, const std::filesystem::path& game_folder,
                                    std::span<const std::filesystem::directory_entry> entries);

// What an "applying" record holds the game back for.
struct PendingRecovery {
  enum class Kind { kImport, kRestore };
  Kind kind = Kind::kImport;
  // The backup whose restore brings the game back: the import's own, or the one the restore was
  // putting back; empty when the record names none.
  std::string backup;
  // The staging folder the record names; none when it names none.
  std::optional<std::filesystem::path> stage;
};

// The pending recovery of the game in `game_folder`: none when its transaction.json is missing,
// cannot be read, is no JSON object, or its `state` is not the text "applying". A record with a
// text `restoring` is a restore's, any other an import's. Reads one small file; any thread.
std::optional<PendingRecovery> pending_recovery(const std::filesystem::path& game_folder);

// What a launch or a new import of the game answers while `recovery` is pending:
// kImportNeedsRecovery for an import, "A restore was interrupted. Restore backup <id> again
// before playing." for a restore.
Failure recovery_refusal(const PendingRecovery& recovery);

}  // namespace tolm::model
