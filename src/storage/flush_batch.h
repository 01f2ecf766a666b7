// Many files made durable together, as a batch: each is written and moved into place without a
// flush of its own (its write-back started as it closes), and once all are in place one pass
// flushes the data of exactly these files and then each folder that gained an entry, once.
// Nothing else on the file system is waited for, and a batch that holds nothing flushes nothing.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"

namespace tolm::storage {

class FlushBatch {
 public:
  // `root`: the folder below which the files are made, itself existing before the batch; the
  // folders from each file's own up to `root` (included) count as touched, since any of them may
  // have been made for it.
  explicit FlushBatch(std::filesystem::path root) : root_(std::move(root)) {}

  // Records the regular file `file`, below the root, written or moved into place and not yet
  // flushed. Any thread.
  void add(const std::filesystem::path& file);

  // How many files wait for the flush. Any thread.
  size_t size() const;

  // sync_file_data of every recorded file, then sync_folder of every touched folder, each once,
  // through `files`; on success the batch is empty. Stops at the first failure and keeps what it
  // holds, so that a later call tries again. One thread at a time.
  Status flush(platform::FileSystem& files);

 private:
  const std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace tolm::storage
