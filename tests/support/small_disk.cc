#include "support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tolm::testing {

SmallDisk::SmallDisk(uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    refusal_ = std::string("cannot mount a small file system here: ") + std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  // Detached, so that a file a failed test left open does not keep the mount alive.
  if (mounted_) (void)::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace tolm::testing
