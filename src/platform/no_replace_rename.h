// A rename that never replaces: the one way a file is moved into a place where another may have
// appeared since the caller looked, so that a file the user put there is never lost.
#pragma once

#include <filesystem>
#include <system_error>

namespace tolm::platform {

// Renames `from` to `to` in one step unless `to` exists. Answers no error, or the system's:
// EEXIST when `to` exists (it is left as it was), EXDEV when the two are on different file
// systems, EINVAL on a file system that cannot rename without replacing. Any thread.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tolm::platform
