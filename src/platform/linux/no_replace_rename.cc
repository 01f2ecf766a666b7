#include "platform/no_replace_rename.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

namespace tolm::platform {

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::error_code(errno, std::system_category());
}

}  // namespace tolm::platform
