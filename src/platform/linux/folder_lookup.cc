#include "platform/folder_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tolm::platform {

FolderLookup::FolderLookup(const std::filesystem::path& folder)
    : folder_(folder), descriptor_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

FolderLookup::~FolderLookup() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FolderLookup::exists(const std::string& relative) const {
  // An empty name would be the folder itself by path, and no name for fstatat.
  if (descriptor_ < 0 || relative.empty()) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(folder_ / relative, error));
  }
  struct stat status {};
  return ::fstatat(descriptor_, relative.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace tolm::platform
