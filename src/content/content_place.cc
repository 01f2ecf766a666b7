#include "content/content_place.h"

#include "platform/no_replace_rename.h"
#include "platform/uuid.h"
#include "storage/atomic_file.h"

namespace tolm::content {

std::error_code SystemFileMoves::rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return platform::rename_no_replace(from, to);
}

std::error_code SystemFileMoves::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error);
  return error;
}

std::error_code place_file(FileMoves& files, const std::filesystem::path& download,
                           const std::filesystem::path& target) {
  const std::error_code moved = files.rename_no_replace(download, target);
  if (!moved || moved == std::errc::file_exists) return moved;

  // The copy stays under a name of its own until it is whole, so a failure never leaves a
  // partial file under the target's name for the install to miss when it undoes its work.
  const std::filesystem::path temporary = storage::temporary_path_for(target, new_uuid_v4());
  std::error_code failure = files.copy_file(download, temporary);
  if (!failure) failure = files.rename_no_replace(temporary, target);
  if (failure) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return failure;
}

}  // namespace tolm::content
