#include <system_error>

#include "maintenance/maintenance.h"
#include "platform/disk_space.h"

namespace tolm::maintenance {
namespace fs = std::filesystem;

DiskProbe system_disk_probe() { return DiskProbe{platform::filesystem_free_bytes}; }

uint64_t free_disk_space(const fs::path& path, const DiskProbe& probe) {
  if (!path.is_absolute()) return 0;
  fs::path existing = path;
  std::error_code ec;
  // The root always exists, so the climb ends there at the latest.
  while (!fs::exists(existing, ec) && existing.has_relative_path()) existing = existing.parent_path();
  return probe.free_bytes(existing);
}

uint64_t free_disk_space(const fs::path& path) { return free_disk_space(path, system_disk_probe()); }

}  // namespace tolm::maintenance
