// A rename that never replaces what is at its target, for moves where a file that appeared at the
// target in the meantime must survive (a content toggle between its check and its move).
#pragma once

#include <filesystem>
#include <system_error>

#include "base/os_error.h"
#include "base/result.h"
#include "platform/no_replace_rename.h"

namespace tolm::platform {

enum class RenameOutcome {
  kMoved,
  kTargetExists,  // something is at the target; nothing was moved
};

// Moves `from` to `to` in one step, atomically refusing when anything (a link included) is at
// `to`. Any other failure is the system's text. Any thread.
inline Result<RenameOutcome> move_without_replacing(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
  const std::error_code error = rename_no_replace(from, to);
  if (!error) return RenameOutcome::kMoved;
  if (error == std::errc::file_exists) return RenameOutcome::kTargetExists;
  return os_failure(error);
}

}  // namespace tolm::platform
