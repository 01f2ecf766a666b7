#include "content/content_place.h"

#include "platform/no_replace_rename.h"
#include "platform/uuid.h"
#include "storage/atomic_file.h"

namespace tolm::content {

std::error_code SystemFileMoves::rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return platform::rename_no_replace(from, to);
}

std::error_code SystemFileMoves::rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

std::error_code SystemFileMoves::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error);
  return error;
}

namespace {

using Rename = std::error_code (FileMoves::*)(const std::filesystem::path&, const std::filesystem::path&);

// The copy stays under a name of its own until it is whole, so a failure never leaves a partial
// file under the target's name: not for an install to miss when it undoes its work, and not in
// place of the file an update replaces.
std::error_code move_or_copy(FileMoves& files, Rename rename, const std::filesystem::path& download,
                             const std::filesystem::path& target) {
  const std::error_code moved = (files.*rename)(download, target);
  if (!moved || moved == std::errc::file_exists) return moved;
  const std::filesystem::path temporary = storage::temporary_path_for(target, new_uuid_v4());
  std::error_code failure = files.copy_file(download, temporary);
  if (!failure) failure = (files.*rename)(temporary, target);
  if (failure) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return failure;
}

}  // namespace

std::error_code place_file(FileMoves& files, const std::filesystem::path& download,
                           const std::filesystem::path& target) {
  return move_or_copy(files, &FileMoves::rename_no_replace, download, target);
}

std::error_code replace_file(FileMoves& files, const std::filesystem::path& download,
                             const std::filesystem::path& target) {
  return move_or_copy(files, &FileMoves::rename_replace, download, target);
}

}  // namespace tolm::content
