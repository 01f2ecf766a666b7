#include "engine/install_checks.h"

#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <system_error>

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

}  // namespace

Status check_receipt_file(const storage::LinkGuard& links, const fs::path& data_dir, std::string_view path,
                          uint64_t size) {
  TOLM_ASSIGN_OR_RETURN(const fs::path full, checked_path(links, data_dir, path));
  std::error_code error;
  const fs::file_status status = fs::symlink_status(full, error);
  if (error || !fs::exists(status)) return fail("TOLM-INS-MISSING: " + std::string(path));
  const std::string incomplete = "TOLM-INS-INCOMPLETE: " + std::string(path);
  if (!fs::is_regular_file(status)) return fail(incomplete);
  const uintmax_t length = fs::file_size(full, error);
  if (error || length == 0 || (size != 0 && length != size)) return fail(incomplete);
  return ok_status();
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
  for (size_t index = 0; index < artifacts.size(); ++index) {
    const Artifact& artifact = artifacts[index];
    TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(artifact.path));
    if (*relative.begin() != "cache") return fail(kRepairOutsideCache);
    TOLM_TRY(storage::refuse_links(links, data_dir / relative));
    if (check_receipt_file(links, data_dir, artifact.path, artifact.size).ok()) continue;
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
