// Putting a downloaded content file into a game without ever replacing a file that is there:
// a move when the download and the game share a file system, else a copy that appears under
// the target's name only once it is whole. The file changes go through FileMoves, so tests can
// make them fail as a full disk or a second file system would.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace tolm::content {

class FileMoves {
 public:
  virtual ~FileMoves() = default;
  // Renames `from` to `to` unless `to` exists: no error, or the system's (EEXIST when `to`
  // exists, EXDEV across file systems).
  virtual std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Copies the regular file `from` to `to`, which must not exist: no error, or the system's. A
  // failed copy may leave part of `to` behind.
  virtual std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes the file `path`; nothing there is no error.
  virtual std::error_code remove(const std::filesystem::path& path) = 0;
};

// The program's file system: each call goes through `files`, which must outlive the object.
class SystemFileMoves final : public FileMoves {
 public:
  explicit SystemFileMoves(platform::FileSystem& files) : files_(files) {}

  std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code remove(const std::filesystem::path& path) override;

 private:
  platform::FileSystem& files_;
};

// Moves `download` to `target`, whose folder must exist. When the move fails for any reason
// but an existing target, the download is copied to a temporary name beside the target and that
// is renamed to the target; the temporary is deleted when either step fails. Answers no error,
// or the first failure's: EEXIST when a file has the target's name (it is never touched). After
// a failure no file of this call is left under the target's name or the temporary one; the
// download stays where it was unless it was moved.
std::error_code place_file(FileMoves& files, const std::filesystem::path& download,
                           const std::filesystem::path& target);

}  // namespace tolm::content
