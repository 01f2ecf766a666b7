#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <fstream>
#include <sstream>

namespace tolm::platform {

std::optional<std::string> read_mount_table() {
  // Files under /proc report a length of 0, so the table is read to its end, not by its size.
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

uint64_t filesystem_free_bytes(const std::filesystem::path& mount_point) {
  struct statvfs info {};
  if (::statvfs(mount_point.c_str(), &info) != 0) return 0;
  const uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return static_cast<uint64_t>(info.f_bavail) * block;
}

}  // namespace tolm::platform
