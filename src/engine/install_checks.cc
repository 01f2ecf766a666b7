#include "engine/install_checks.h"

#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <unordered_set>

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

// check_receipt_file past its path checks, given what symlink_status answered for `full`, the
// safe, link-free form of `path`.
Status check_file_in_place(const fs::path& full, std::string_view path, uint64_t size, fs::file_status status,
                           std::error_code error) {
  if (error || !fs::exists(status)) return fail("TOLM-INS-MISSING: " + std::string(path));
  const std::string incomplete = "TOLM-INS-INCOMPLETE: " + std::string(path);
  if (!fs::is_regular_file(status)) return fail(incomplete);
  const uintmax_t length = fs::file_size(full, error);
  if (error || length == 0 || (size != 0 && length != size)) return fail(incomplete);
  return ok_status();
}

Status check_file_in_place(const fs::path& full, std::string_view path, uint64_t size) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(full, error);
  return check_file_in_place(full, path, size, status, error);
}

// refuse_links over the many files of one walk: the folders on the way are checked once each,
// then only each file itself, with the status that the file check goes on to use.
class WalkLinks {
 public:
  explicit WalkLinks(const storage::LinkGuard& links) : links_(links) {}

  Status refuse(const fs::path& full, fs::file_status& status, std::error_code& error) {
    const fs::path folder = full.parent_path();
    if (!cleared_.contains(folder.native())) {
      TOLM_TRY(storage::refuse_links(links_, folder));
      cleared_.insert(folder.native());
    }
    status = fs::symlink_status(full, error);
    if (!error && fs::is_symlink(status)) return fail(storage::kLinksRefused);
    return ok_status();
  }

 private:
  const storage::LinkGuard& links_;
  std::unordered_set<std::string> cleared_;
};

}  // namespace

Status check_receipt_file(const storage::LinkGuard& links, const fs::path& data_dir, std::string_view path,
                          uint64_t size) {
  TOLM_ASSIGN_OR_RETURN(const fs::path full, checked_path(links, data_dir, path));
  return check_file_in_place(full, path, size);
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
  std::vector<size_t> repairs;
  uint64_t sum = 0;
  WalkLinks walk(links);
  for (size_t index = 0; index < artifacts.size(); ++index) {
    const Artifact& artifact = artifacts[index];
    TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(artifact.path));
    if (*relative.begin() != "cache") return fail(kRepairOutsideCache);
    const fs::path full = data_dir / relative;
    fs::file_status status;
    std::error_code error;
    TOLM_TRY(walk.refuse(full, status, error));
    if (check_file_in_place(full, artifact.path, artifact.size, status, error).ok()) continue;
    repairs.push_back(index);
    const uint64_t grown = artifact.size > std::numeric_limits<uint64_t>::max() - sum
                               ? std::numeric_limits<uint64_t>::max()
                               : sum + artifact.size;
    if (artifact.size == 0 || grown > kRepairByteLimit || repairs.size() > kRepairFileLimit) {
      return fail(kRepairTooLarge);
    }
    sum = grown;
  }
  return repairs;
}

}  // namespace tolm::engine
