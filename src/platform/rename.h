// A rename that never replaces what is at its target, for moves where a file that appeared at the
// target in the meantime must survive (a content toggle between its check and its move).
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace tolm::platform {

enum class RenameOutcome {
  kMoved,
  kTargetExists,  // something is at the target; nothing was moved
};

// Moves `from` to `to` in one step, atomically refusing when anything (a link included) is at
// `to`. Any other failure is the system's text. Any thread.
Result<RenameOutcome> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tolm::platform
