// Putting a downloaded content file into a game without ever replacing a file that is there:
// a move when the download and the game share a file system, else a copy that appears under
// the target's name only once it is whole. The file changes go through the FileSystem, so tests
// can make them fail as a full disk or a second file system would.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tolm::content {

// Renames `from` to `to` in one step unless anything is at `to`, which fails with EEXIST and
// changes nothing; other failures are the system's.
Status move_no_replace(platform::FileSystem& files, const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `download` to `target`, whose folder must exist. When the move fails for any reason
// but an existing target, the download is copied to a temporary name beside the target and that
// is renamed to the target; the temporary is deleted when either step fails. Fails with the
// first failure, or with EEXIST when a file has the target's name (it is never touched). After a
// failure no file of this call is left under the target's name or the temporary one; the
// download stays where it was unless it was moved.
Status place_file(platform::FileSystem& files, const std::filesystem::path& download,
                  const std::filesystem::path& target);

// `failure` with `prefix` before its text, its cause kept: the system's text of a file step
// inside a sentence of the content's own.
Failure prefixed(std::string_view prefix, Failure failure);

}  // namespace tolm::content
