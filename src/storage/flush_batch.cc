#include "storage/flush_batch.h"

#include <algorithm>
#include <set>

#include "storage/worker_pool.h"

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

void FlushBatch::touch(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(folder);
}

Status FlushBatch::flush(platform::FileSystem& files, size_t workers) {
  std::vector<fs::path> written;
  std::vector<fs::path> touched;
  {
    std::lock_guard lock(mutex_);
    written = files_;
    touched = folders_;
  }
  const size_t taken = written.size();
  const size_t touched_taken = touched.size();
  if (taken == 0 && touched_taken == 0) return ok_status();
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  TOLM_TRY(run_jobs(written.size(), workers, [&](size_t i) { return files.sync_file_data(written[i]); }));
  std::set<fs::path> folders;
  const auto add_way_up = [&](fs::path folder) {
    // Up to the root, stopping at a folder met before: its own way up is in already. A folder
    // outside the root is taken alone.
    while (folders.insert(folder).second && is_below(folder, root_)) folder = folder.parent_path();
  };
  for (const fs::path& file : written) add_way_up(file.parent_path());
  for (const fs::path& folder : touched) add_way_up(folder);
  // Deepest first: a folder sorts after every folder above it.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) TOLM_TRY(files.sync_folder(*folder));
  std::lock_guard lock(mutex_);
  files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(taken));
  folders_.erase(folders_.begin(), folders_.begin() + static_cast<std::ptrdiff_t>(touched_taken));
  return ok_status();
}

Status commit_record(platform::FileSystem& files, FlushBatch& written, const std::function<Status()>& write_record,
                     size_t workers) {
  TOLM_TRY(written.flush(files, workers));
  return write_record();
}

}  // namespace tolm::storage
