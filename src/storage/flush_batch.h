// Many files made durable together, as a batch: each is written and moved into place without a
// flush of its own (its write-back started as it closes), and once all are in place one pass
// flushes the data of exactly these files and then each folder that gained an entry, once.
// Nothing else on the file system is waited for, and a batch that holds nothing flushes nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"

namespace tolm::storage {

// Files whose flushes wait at once in a batch of many (FlushBatch::flush's `workers`): a flush
// waits on the disk, not the processor, and the file system commits the flushes that wait
// together in one go.
inline constexpr size_t kFlushWorkers = 32;

class FlushBatch {
 public:
  // `root`: the folder below which the files are made, itself existing before the batch; the
  // folders from each file's own up to `root` (included) count as touched, since any of them may
  // have been made for it.
  explicit FlushBatch(std::filesystem::path root) : root_(std::move(root)) {}

  // Records the regular file `file`, below the root, written or moved into place and not yet
  // flushed. Any thread.
  void add(const std::filesystem::path& file);

  // Records `folder`, at or below the root, as one that gained an entry which is no recorded
  // file (a link, a folder made empty), so that the flush takes it too. Any thread.
  void touch(const std::filesystem::path& folder);

  // How many files wait for the flush. Any thread.
  size_t size() const;

  // sync_file_data of every recorded file, then sync_folder of every touched folder, each once,
  // through `files`; on success the batch is empty. The files' flushes run on `workers` threads
  // at once (0 counts as 1), so that the disk sees many files' waits together where each would
  // otherwise wait for its own. Stops at the first failure (of the files, the one first in path
  // order among those that failed) and keeps what it holds, so that a later call tries again.
  // One thread at a time.
  Status flush(platform::FileSystem& files, size_t workers = 1);

 private:
  const std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
};

// The one commit step of a record that vouches for files: an install's receipt, a content
// manifest, a backup's receipt, a restore's or an import's "complete", a library entry for a game
// whose files were copied, a pointer to a moved data directory, an executable swapped into place.
// Such a record is written only once the files it names are on the disk, so that after a power
// cut it is either absent or every file it names is whole: flushes `written` through `files`
// (FlushBatch::flush, the files' flushes on `workers` threads, then the folders that gained them)
// and only when that succeeded runs `write_record`, which writes the record in one step (an
// atomic write, or a rename followed by the flush of its folder). Answers the flush's failure,
// and then the record is not written, or `write_record`'s own answer.
Status commit_record(platform::FileSystem& files, FlushBatch& written, const std::function<Status()>& write_record,
                     size_t workers = 1);

}  // namespace tolm::storage
