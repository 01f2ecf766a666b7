// Facts about the machine that the program reads each time it needs them (never cached).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tolm::platform {

// The total physical memory in bytes, or nothing when the system cannot tell. Any thread.
std::optional<uint64_t> total_physical_memory();

// How a caller asks for the total memory, so that tests can give a machine of their own.
using TotalMemoryProbe = std::function<std::optional<uint64_t>()>;

}  // namespace tolm::platform
