// Records that vouch for files: an install's receipt, a content manifest, a backup's receipt, a
// restore's or an import's "complete", a library entry for a game whose files were copied, a
// pointer to a moved data directory, an executable swapped into place. A record is written only
// once the files it names are on the disk, so that after a power cut it is either absent or every
// file it names is whole: the files written are flushed (those alone, never the whole file
// system), then the folders that gained them, then the record is written in one step.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"

namespace tolm::storage {

// Flushes `written` through `files` (FlushBatch::flush, the files' flushes on `workers` threads)
// and only when that succeeded runs `write_record`, which writes the record in one step (an
// atomic write, or a rename followed by the flush of its folder). Answers the flush's failure,
// and then the record is not written, or `write_record`'s own answer.
Status commit_record(platform::FileSystem& files, FlushBatch& written, const std::function<Status()>& write_record,
                     size_t workers = 1);

// commit_record whose record is `value` saved as `target` by save_json_pretty with `links`.
Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const std::filesystem::path& target, const nlohmann::json& value, size_t workers = 1);
Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const std::filesystem::path& target, const nlohmann::ordered_json& value, size_t workers = 1);

}  // namespace tolm::storage
