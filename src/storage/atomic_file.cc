#include "storage/atomic_file.h"

#include <cerrno>
#include <system_error>

#include "platform/os_error.h"
#include "platform/posix_file.h"
#include "platform/uuid.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

template <class Json>
Result<std::string> dump_pretty(const Json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

template <class Json>
Status save_pretty(const LinkGuard& links, const fs::path& target, const Json& value) {
  TOLM_ASSIGN_OR_RETURN(const std::string text, dump_pretty(value));
  return write_file_atomic(links, target, text);
}

}  // namespace

fs::path temporary_path_for(const fs::path& target, std::string_view uuid) {
  const std::string name = target.filename().string();
  const size_t dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return target.parent_path() / (stem + "." + std::string(uuid) + ".tmp");
}

Status write_file_atomic(const LinkGuard& links, const fs::path& target, std::string_view bytes) {
  TOLM_TRY(refuse_links(links, target));
  const fs::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) return fail("No parent directory");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(os_error_text(ec));
  const fs::path temporary = temporary_path_for(target, new_uuid_v4());
  TOLM_TRY(platform::write_and_sync(temporary, bytes));
  fs::rename(temporary, target, ec);
  if (ec) return fail(os_error_text(ec));
  // The rename is durable only once the folder's entry is on disk. Readers already see the new
  // content, so a failure to flush the folder does not turn the write into a failure.
  (void)platform::sync_folder(parent);
  return ok_status();
}

Result<std::string> pretty_json_text(const nlohmann::json& value) { return dump_pretty(value); }
Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) { return dump_pretty(value); }

Status save_json_pretty(const LinkGuard& links, const fs::path& target, const nlohmann::json& value) {
  return save_pretty(links, target, value);
}
Status save_json_pretty(const LinkGuard& links, const fs::path& target, const nlohmann::ordered_json& value) {
  return save_pretty(links, target, value);
}

}  // namespace tolm::storage
