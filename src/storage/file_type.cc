#include "storage/file_type.h"

#include <system_error>

#include "base/os_error.h"

namespace tolm::storage {
namespace fs = std::filesystem;

Status require_regular_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return os_failure(ec);
  if (!fs::is_regular_file(status)) return fail(kUnsupportedFileType);
  return ok_status();
}

Status refuse_special_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(path, ec).type();
  switch (type) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::directory:
    case fs::file_type::symlink:
      return ok_status();
    case fs::file_type::none:
      return os_failure(ec);
    default:
      return fail(kUnsupportedFileType);
  }
}

}  // namespace tolm::storage
