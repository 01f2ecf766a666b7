#include "storage/durable_record.h"

#include "storage/atomic_file.h"

namespace tolm::storage {
namespace fs = std::filesystem;

Status commit_record(platform::FileSystem& files, FlushBatch& written, const std::function<Status()>& write_record,
                     size_t workers) {
  TOLM_TRY(written.flush(files, workers));
  return write_record();
}

Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const fs::path& target, const nlohmann::json& value, size_t workers) {
  return commit_record(
      files, written, [&] { return save_json_pretty(files, links, target, value); }, workers);
}

Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const fs::path& target, const nlohmann::ordered_json& value, size_t workers) {
  return commit_record(
      files, written, [&] { return save_json_pretty(files, links, target, value); }, workers);
}

}  // namespace tolm::storage
