// What the system tells about its disks: the free bytes of the file system that holds a path,
// read afresh on every call.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tolm::platform {

// The bytes an unprivileged user may still write on the file system that holds the existing
// `path`, links followed (statvfs: f_bavail blocks of f_frsize bytes); 0 when the system cannot
// answer. Any thread.
uint64_t filesystem_free_bytes(const std::filesystem::path& path);

}  // namespace tolm::platform
