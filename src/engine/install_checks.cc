#include "engine/install_checks.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "platform/path_status.h"
#include "storage/worker_pool.h"
#include "storage/zip_directory.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;

// The safe form of `text` joined to the data directory, links on the way refused.
Result<fs::path> checked_path(const storage::LinkGuard& links, const fs::path& data_dir, std::string_view text) {
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(text));
  const fs::path full = data_dir / relative;
  TOLM_TRY(storage::refuse_links(links, full));
  return full;
}

bool readable_zip_directory(std::ifstream& file) {
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return false;
  const storage::ReadAt read = [&file](uint64_t offset, std::span<char> out) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(out.data(), static_cast<std::streamsize>(out.size()));
    return file.gcount() == static_cast<std::streamsize>(out.size());
  };
  return storage::read_zip_directory(read, static_cast<uint64_t>(size)).ok();
}

// check_receipt_file past its path checks, given what one look at `full`, the safe, link-free
// form of `path`, found there.
Status check_file_in_place(std::string_view path, uint64_t size, const platform::PathStatus& status) {
  if (status.type == fs::file_type::none || status.type == fs::file_type::not_found) {
    return fail("TOLM-INS-MISSING: " + std::string(path));
  }
  if (status.type != fs::file_type::regular || status.size == 0 || (size != 0 && status.size != size)) {
    return fail("TOLM-INS-INCOMPLETE: " + std::string(path));
  }
  return ok_status();
}

// refuse_links over the many files of one walk: each folder on the way is looked at once, its
// parent before it, then each file itself, with the one look that the file check goes on to use.
// Threads may share one walk: a folder that two of them reach at once is looked at twice.
class WalkLinks {
 public:
  explicit WalkLinks(const storage::LinkGuard& links) : links_(links) {}

  Status refuse(const fs::path& full, platform::PathStatus& status) {
    TOLM_TRY(refuse_folder(full.parent_path()));
    status = platform::path_status(full);
    if (status.type == fs::file_type::symlink) return fail(storage::kLinksRefused);
    return ok_status();
  }

 private:
  // A folder under the guard's root is cleared once its parent is and it is no link itself;
  // anything else goes to refuse_links whole.
  Status refuse_folder(const fs::path& folder) {
    if (cleared(folder)) return ok_status();
    const fs::path parent = folder.parent_path();
    if (folder == links_.root() || parent == folder || !is_under_root(parent)) {
      TOLM_TRY(storage::refuse_links(links_, folder));
    } else {
      TOLM_TRY(refuse_folder(parent));
      if (platform::path_status(folder).type == fs::file_type::symlink) return fail(storage::kLinksRefused);
    }
    const std::lock_guard lock(mutex_);
    cleared_.insert(folder.native());
    return ok_status();
  }

  bool cleared(const fs::path& folder) const {
    const std::lock_guard lock(mutex_);
    return cleared_.contains(folder.native());
  }

  bool is_under_root(const fs::path& folder) const {
    const std::string& root = links_.root().native();
    const std::string& text = folder.native();
    return text.size() >= root.size() && text.compare(0, root.size(), root) == 0 &&
           (text.size() == root.size() || text[root.size()] == '/' || root.ends_with('/'));
  }

  const storage::LinkGuard& links_;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> cleared_;
};

// How many slices the repair check cuts the receipt's files into, how many threads look at them
// at once, and from how many files on: fewer are looked at sooner than threads start.
constexpr size_t kRepairCheckSlices = 8;
constexpr size_t kRepairCheckThreads = 4;
constexpr size_t kRepairCheckThreadedFiles = 64;

// What one slice of the repair check found: the damaged artifacts in receipt order, up to the
// first failure.
struct Looked {
  std::vector<size_t> damaged;
  std::optional<Failure> failure;
};

// Looks at the files of artifacts [begin, end) as plan_cache_repair does, in order.
void look_at(WalkLinks& walk, const fs::path& data_dir, const std::vector<Artifact>& artifacts, size_t begin,
             size_t end, Looked& looked) {
  for (size_t index = begin; index < end; ++index) {
    const Artifact& artifact = artifacts[index];
    Result<fs::path> relative = storage::safe_relative_path(artifact.path);
    if (!relative) {
      looked.failure = relative.failure();
      return;
    }
    if (*relative->begin() != "cache") {
      looked.failure = fail(kRepairOutsideCache);
      return;
    }
    platform::PathStatus status;
    if (Status refused = walk.refuse(data_dir / *relative, status); !refused) {
      looked.failure = refused.failure();
      return;
    }
    if (!check_file_in_place(artifact.path, artifact.size, status).ok()) looked.damaged.push_back(index);
  }
}

}  // namespace

Status check_receipt_file(const storage::LinkGuard& links, const fs::path& data_dir, std::string_view path,
                          uint64_t size) {
  TOLM_ASSIGN_OR_RETURN(const fs::path full, checked_path(links, data_dir, path));
  return check_file_in_place(path, size, platform::path_status(full));
}

Status check_classpath_libraries(const storage::LinkGuard& links, const fs::path& data_dir, const Plan& plan) {
  if (plan.classpath.empty()) return fail(kNoGameLibraries);
  for (const std::string& entry : plan.classpath) {
    TOLM_ASSIGN_OR_RETURN(const fs::path full, checked_path(links, data_dir, entry));
    std::ifstream file(full, std::ios::binary);
    if (!file.is_open()) return fail("TOLM-INS-CLASSPATH: " + entry);
    if (!readable_zip_directory(file)) return fail("TOLM-INS-JAR: " + entry);
  }
  return ok_status();
}

Result<std::vector<size_t>> plan_cache_repair(const storage::LinkGuard& links, const fs::path& data_dir,
                                              const std::vector<Artifact>& artifacts) {
  // A receipt names thousands of files, each look a system call of some microseconds: they are
  // looked at in slices on a few threads. Each slice stops at its first failure, and the slices'
  // answers are then read in receipt order, so the answer is the one a single walk gives.
  const size_t slices = std::min(kRepairCheckSlices, artifacts.size());
  const size_t threads = artifacts.size() >= kRepairCheckThreadedFiles ? kRepairCheckThreads : 1;
  std::vector<Looked> looked(slices);
  WalkLinks walk(links);
  TOLM_TRY(storage::run_jobs(slices, threads, [&](size_t slice) {
    const size_t begin = artifacts.size() * slice / slices;
    const size_t end = artifacts.size() * (slice + 1) / slices;
    look_at(walk, data_dir, artifacts, begin, end, looked[slice]);
    return ok_status();
  }));
  std::vector<size_t> repairs;
  uint64_t sum = 0;
  for (Looked& slice : looked) {
    for (const size_t index : slice.damaged) {
      repairs.push_back(index);
      const uint64_t size = artifacts[index].size;
      const uint64_t grown =
          size > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max() : sum + size;
      if (size == 0 || grown > kRepairByteLimit || repairs.size() > kRepairFileLimit) return fail(kRepairTooLarge);
      sum = grown;
    }
    if (slice.failure) return std::move(*slice.failure);
  }
  return repairs;
}

}  // namespace tolm::engine
