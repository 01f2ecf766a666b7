// LinuxFileSystem::open_folder_writer: an archive's destination held open as a descriptor, its
// entries made with openat2 and mkdirat relative to it, so that the kernel refuses a symbolic
// link on the way in the same call that opens the path, with no window for a link swapped in.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_file_writer.h"
#include "platform/posix_file.h"

namespace tolm::platform {
namespace fs = std::filesystem;
namespace {

// openat2 resolving `relative` strictly below `folder` and through no link; -1 with errno set.
// EAGAIN is the kernel noticing a rename elsewhere during the walk: the call is tried again.
int open_beneath(int folder, const char* relative, int flags, mode_t mode = 0) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  long fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, folder, relative, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return static_cast<int>(fd);
}

class LinuxFolderWriter final : public FolderWriter {
 public:
  explicit LinuxFolderWriter(UniqueFd folder) : folder_(std::move(folder)) {}

  Status create_folders(const fs::path& relative) override {
    // Most entries land in a folder that exists: one call finds it.
    UniqueFd whole(open_beneath(folder_.get(), relative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (whole.get() >= 0) return ok_status();
    if (errno != ENOENT) return last_os_failure();
    // One component at a time, each made in the folder opened before it and then opened itself,
    // so no component is ever looked up through a link.
    UniqueFd at;
    for (const fs::path& part : relative) {
      const int parent = at.get() >= 0 ? at.get() : folder_.get();
      if (::mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST) return last_os_failure();
      UniqueFd next(open_beneath(parent, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (next.get() < 0) return last_os_failure();
      at = std::move(next);
    }
    return ok_status();
  }

  Result<std::unique_ptr<FileWriter>> open_file(const fs::path& relative, fs::perms mode) override {
    // As OutputFile::open: without blocking, so that a FIFO with no reader answers ENXIO.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    const auto bits = static_cast<mode_t>(mode);
    int fd = open_beneath(folder_.get(), relative.c_str(), kFlags, bits);
    if (fd < 0 && errno == ENOENT && relative.has_parent_path()) {
      TOLM_TRY(create_folders(relative.parent_path()));
      fd = open_beneath(folder_.get(), relative.c_str(), kFlags, bits);
    }
    if (fd < 0)
      return errno == ENXIO ? Result<std::unique_ptr<FileWriter>>(fail(kUnsupportedFileType)) : last_os_failure();
    TOLM_ASSIGN_OR_RETURN(OutputFile file, OutputFile::adopt(fd, OutputFile::Mode::kTruncate));
    // The umask may have taken bits from the creation's mode, and a file that was there keeps
    // its own: the bits are set here, on the open file.
    if (::fchmod(fd, bits) != 0) return last_os_failure();
    return std::unique_ptr<FileWriter>(std::make_unique<LinuxFileWriter>(std::move(file)));
  }

 private:
  UniqueFd folder_;
};

}  // namespace

Result<std::unique_ptr<FolderWriter>> LinuxFileSystem::open_folder_writer(const fs::path& folder) {
  TOLM_TRY(create_folders(folder));
  // Not O_PATH: with it O_NOFOLLOW would open a link itself instead of refusing it.
  UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) return last_os_failure();
  // The kernel's answer for the folder itself tells whether it has openat2 at all.
  UniqueFd probe(open_beneath(opened.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (probe.get() < 0) {
    if (errno == ENOSYS) return std::unique_ptr<FolderWriter>();
    return last_os_failure();
  }
  return std::unique_ptr<FolderWriter>(std::make_unique<LinuxFolderWriter>(std::move(opened)));
}

}  // namespace tolm::platform
