// Facts about the machine that the program reads each time it needs them (never cached).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tolm::platform {

// The total physical memory in bytes, or nothing when the system cannot tell. Any thread.
std::optional<uint64_t> total_physical_memory();

// How a caller asks for the total memory, so that tests can give a machine of their own.
using TotalMemoryProbe = std::function<std::optional<uint64_t>()>;

// The operating system's long name: the last PRETTY_NAME of the os-release file `os_release`, its
// quotes and backslash escapes undone ("Debian GNU/Linux 12 (bookworm)"); none when the file
// cannot be read or gives no name or an empty one. Any thread.
std::optional<std::string> os_pretty_name(const std::filesystem::path& os_release);
// The same for /etc/os-release.
std::optional<std::string> os_pretty_name();

// An operating system as the game's version rules see it.
struct OperatingSystem {
  std::string name;     // "linux", "windows", "osx"
  std::string arch;     // the machine name the kernel reports ("x86_64", "aarch64")
  std::string version;  // the release the kernel reports ("6.1.0-18-amd64")

  bool operator==(const OperatingSystem&) const = default;
};

// This machine: name "linux", the kernel's machine name and release (both empty when the kernel
// does not tell). Any thread.
OperatingSystem host_operating_system();

}  // namespace tolm::platform
