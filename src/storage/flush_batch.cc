#include "storage/flush_batch.h"

#include <algorithm>
#include <set>

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

// Whether `folder` lies strictly below `root`.
bool is_below(const fs::path& folder, const fs::path& root) {
  const auto [in_root, in_folder] = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
  return in_root == root.end() && in_folder != folder.end();
}

}  // namespace

void FlushBatch::add(const fs::path& file) {
  std::lock_guard lock(mutex_);
  files_.push_back(file);
}

size_t FlushBatch::size() const {
  std::lock_guard lock(mutex_);
  return files_.size();
}

Status FlushBatch::flush(platform::FileSystem& files) {
  std::vector<fs::path> written;
  {
    std::lock_guard lock(mutex_);
    written = files_;
  }
  const size_t taken = written.size();
  if (taken == 0) return ok_status();
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  std::set<fs::path> folders;
  for (const fs::path& file : written) {
    TOLM_TRY(files.sync_file_data(file));
    // Up from the file's folder to the root, stopping at a folder met before: its own way up is
    // in already. A file outside the root has only its own folder.
    fs::path folder = file.parent_path();
    while (folders.insert(folder).second && is_below(folder, root_)) folder = folder.parent_path();
  }
  // Deepest first: a folder sorts after every folder above it.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) TOLM_TRY(files.sync_folder(*folder));
  std::lock_guard lock(mutex_);
  files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(taken));
  return ok_status();
}

}  // namespace tolm::storage
