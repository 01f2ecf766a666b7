#include "content/content_place.h"

#include <cerrno>
#include <string>
#include <utility>

#include "base/os_error.h"
#include "base/uuid.h"
#include "storage/atomic_file.h"

namespace tolm::content {

Status move_no_replace(platform::FileSystem& files, const std::filesystem::path& from,
                       const std::filesystem::path& to) {
  TOLM_ASSIGN_OR_RETURN(const platform::RenameOutcome outcome, files.rename_no_replace(from, to));
  if (outcome == platform::RenameOutcome::kTargetExists) return os_failure(EEXIST);
  return ok_status();
}

// The copy stays under a name of its own until it is whole, so a failure never leaves a partial
// file under the target's name for an install or update to miss when it undoes its work.
Status place_file(platform::FileSystem& files, const std::filesystem::path& download,
                  const std::filesystem::path& target) {
  const Status moved = move_no_replace(files, download, target);
  if (moved.ok() || moved.os_error() == EEXIST) return moved;
  const std::filesystem::path temporary = storage::temporary_path_for(target, new_uuid_v4());
  Status placed = files.copy_file(download, temporary);
  if (placed.ok()) placed = move_no_replace(files, temporary, target);
  if (!placed.ok()) (void)files.remove(temporary);
  return placed;
}

Failure prefixed(std::string_view prefix, Failure failure) {
  failure.message = std::string(prefix) + failure.message;
  return failure;
}

}  // namespace tolm::content
