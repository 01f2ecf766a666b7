/*
 * Measures free space through statvfs; 0 also means the query failed.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

namespace tolm::platform {

uint64_t filesystem_free_bytes(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return 0;
  // f_bavail counts f_frsize units; f_bsize stands in when that is zero.
  const uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return static_cast<uint64_t>(info.f_bavail) * block;
}

}  // namespace tolm::platform
