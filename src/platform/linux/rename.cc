#include "platform/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/os_error.h"

namespace tolm::platform {

Result<RenameOutcome> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return RenameOutcome::kMoved;
  if (errno == EEXIST) return RenameOutcome::kTargetExists;
  return last_os_failure();
}

}  // namespace tolm::platform
