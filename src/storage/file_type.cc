#include "storage/file_type.h"

#include <system_error>

#include "platform/os_error.h"

namespace tolm::storage {
namespace fs = std::filesystem;

Status require_regular_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return fail(os_error_text(ec));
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
      return fail(os_error_text(ec));
    default:
      return fail(kUnsupportedFileType);
  }
}

}  // namespace tolm::storage
