#include "platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace tolm::platform {

std::optional<uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return std::nullopt;
  // totalram counts units of mem_unit bytes; the product saturates rather than wraps.
  const uint64_t units = info.totalram;
  const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  if (units > UINT64_MAX / unit) return UINT64_MAX;
  return units * unit;
}

OperatingSystem host_operating_system() {
  OperatingSystem os{.name = "linux", .arch = "", .version = ""};
  struct utsname names {};
  if (::uname(&names) == 0) {
    os.arch = names.machine;
    os.version = names.release;
  }
  return os;
}

}  // namespace tolm::platform
