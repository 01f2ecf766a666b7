// What the system tells about its disks: the table of mounted file systems and the free bytes
// of one of them. Both are read afresh on every call and never fail; which mount holds a path is
// decided by the caller from the table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolm::platform {

// The whole text of this process's mount table (/proc/self/mountinfo), or nothing when it
// cannot be read. Any thread.
std::optional<std::string> read_mount_table();

// The bytes an unprivileged user may still write on the file system mounted at `mount_point`
// (statvfs: f_bavail blocks of f_frsize bytes); 0 when the system cannot answer. Any thread.
uint64_t filesystem_free_bytes(const std::filesystem::path& mount_point);

}  // namespace tolm::platform
