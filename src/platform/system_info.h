// Facts about the machine that the program reads each time it needs them (never cached).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolm::platform {

// The total physical memory in bytes, or nothing when the system cannot tell. Any thread.
std::optional<uint64_t> total_physical_memory();

// How a caller asks for the total memory, so that tests can give a machine of their own.
using TotalMemoryProbe = std::function<std::optional<uint64_t>()>;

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
