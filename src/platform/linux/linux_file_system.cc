#include "platform/linux/linux_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/no_replace_rename.h"
#include "platform/os_error.h"
#include "platform/posix_file.h"

namespace tolm::platform {
namespace fs = std::filesystem;
namespace {

// A std::filesystem call that reports through an error_code, as a Status.
template <class Call>
Status through_error_code(Call call) {
  std::error_code ec;
  call(ec);
  if (ec) return fail(os_error_text(ec));
  return ok_status();
}

// An OutputFile behind the FileWriter interface.
class LinuxFileWriter final : public FileWriter {
 public:
  explicit LinuxFileWriter(OutputFile file) : file_(std::move(file)) {}
  Status write(std::string_view bytes) override { return file_.write(bytes); }
  Status sync() override { return file_.sync(); }
  Status close() override { return file_.close(); }

 private:
  OutputFile file_;
};

}  // namespace

Status LinuxFileSystem::create_folders(const fs::path& folder) {
  return through_error_code([&](std::error_code& ec) { fs::create_directories(folder, ec); });
}

Result<bool> LinuxFileSystem::create_folder(const fs::path& folder) {
  std::error_code ec;
  const bool made = fs::create_directory(folder, ec);
  if (ec == std::errc::file_exists) return false;
  if (ec) return fail(os_error_text(ec));
  return made;
}

Status LinuxFileSystem::rename(const fs::path& from, const fs::path& to) {
  return through_error_code([&](std::error_code& ec) { fs::rename(from, to, ec); });
}

Status LinuxFileSystem::rename_no_replace(const fs::path& from, const fs::path& to) {
  return through_error_code([&](std::error_code& ec) { ec = platform::rename_no_replace(from, to); });
}

Status LinuxFileSystem::remove(const fs::path& path) {
  return through_error_code([&](std::error_code& ec) { fs::remove(path, ec); });
}

Status LinuxFileSystem::remove_tree(const fs::path& path) {
  return through_error_code([&](std::error_code& ec) { fs::remove_all(path, ec); });
}

Status LinuxFileSystem::copy_file(const fs::path& from, const fs::path& to) {
  return through_error_code(
      [&](std::error_code& ec) { fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec); });
}

Status LinuxFileSystem::write_file(const fs::path& path, std::string_view bytes) { return write_and_sync(path, bytes); }

Result<std::unique_ptr<FileWriter>> LinuxFileSystem::open_output(const fs::path& path, OutputFile::Mode mode) {
  TOLM_ASSIGN_OR_RETURN(OutputFile file, OutputFile::open(path, mode));
  return std::unique_ptr<FileWriter>(std::make_unique<LinuxFileWriter>(std::move(file)));
}

Status LinuxFileSystem::sync_folder(const fs::path& folder) { return platform::sync_folder(folder); }

Status LinuxFileSystem::sync_file_system(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  const int result = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) return fail(os_error_text(error));
  return ok_status();
}

Status LinuxFileSystem::set_permissions(const fs::path& path, fs::perms mode) {
  return through_error_code([&](std::error_code& ec) { fs::permissions(path, mode, fs::perm_options::replace, ec); });
}

Status LinuxFileSystem::sync_file(const fs::path& path) { return platform::sync_file(path); }

}  // namespace tolm::platform
