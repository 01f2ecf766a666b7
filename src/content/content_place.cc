#include "content/content_place.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "storage/atomic_file.h"

namespace tolm::content {

namespace {

// The error number a FileSystem failure names: its text ends "(os error N)"; EIO for a text
// without one.
std::error_code error_of(const Status& status) {
  if (status.ok()) return {};
  const std::string& text = status.error();
  constexpr std::string_view kMarker = "(os error ";
  const size_t at = text.rfind(kMarker);
  int number = 0;
  if (at != std::string::npos) {
    const char* first = text.data() + at + kMarker.size();
    const auto [end, fault] = std::from_chars(first, text.data() + text.size(), number);
    if (fault != std::errc() || end == first || *end != ')') number = 0;
  }
  return std::error_code(number > 0 ? number : EIO, std::system_category());
}

}  // namespace

std::error_code SystemFileMoves::rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return error_of(files_.rename_no_replace(from, to));
}

std::error_code SystemFileMoves::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // FileSystem::copy_file replaces; this contract never does.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
    return std::error_code(EEXIST, std::system_category());
  }
  return error_of(files_.copy_file(from, to));
}

std::error_code SystemFileMoves::remove(const std::filesystem::path& path) { return error_of(files_.remove(path)); }

// The copy stays under a name of its own until it is whole, so a failure never leaves a partial
// file under the target's name for an install or update to miss when it undoes its work.
std::error_code place_file(FileMoves& files, const std::filesystem::path& download,
                           const std::filesystem::path& target) {
  const std::error_code moved = files.rename_no_replace(download, target);
  if (!moved || moved == std::errc::file_exists) return moved;
  const std::filesystem::path temporary = storage::temporary_path_for(target, new_uuid_v4());
  std::error_code failure = files.copy_file(download, temporary);
  if (!failure) failure = files.rename_no_replace(temporary, target);
  if (failure) (void)files.remove(temporary);
  return failure;
}

}  // namespace tolm::content
