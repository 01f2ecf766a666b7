#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/maintenance.h"
#include "maintenance/tree_rules.h"
#include "platform/disk_space.h"

namespace tolm::maintenance {
namespace fs = std::filesystem;
namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a space, tab, newline or backslash in a mount point as a backslash and three
// octal digits ("/mnt/my\040disk").
std::string decode_mount_point(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
        is_octal(field[i + 3])) {
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// The fifth field of a mountinfo line, or nothing for a line too short to hold one.
std::optional<std::string_view> mount_point_field(std::string_view line) {
  size_t start = 0;
  for (int field = 0; field < 5; ++field) {
    while (start < line.size() && line[start] == ' ') ++start;
    const size_t end = std::min(line.find(' ', start), line.size());
    if (start == end) return std::nullopt;
    if (field == 4) return line.substr(start, end - start);
    start = end;
  }
  return std::nullopt;
}

// The mount points of the table, in its order.
std::vector<fs::path> mount_points(std::string_view table) {
  std::vector<fs::path> points;
  while (!table.empty()) {
    const size_t end = std::min(table.find('\n'), table.size());
    if (const auto field = mount_point_field(table.substr(0, end))) points.emplace_back(decode_mount_point(*field));
    table.remove_prefix(std::min(end + 1, table.size()));
  }
  return points;
}

}  // namespace

DiskProbe system_disk_probe() { return DiskProbe{platform::read_mount_table, platform::filesystem_free_bytes}; }

uint64_t free_disk_space(const fs::path& path, const DiskProbe& probe) {
  const std::optional<std::string> table = probe.mount_table();
  if (!table) return 0;
  const fs::path normal = path.lexically_normal();
  std::optional<fs::path> best;
  for (const fs::path& point : mount_points(*table)) {
    if (!point.is_absolute() || !lies_within(normal, point)) continue;
    // ">=": of equally long mount points the later one is mounted over the earlier.
    if (!best || point.native().size() >= best->native().size()) best = point;
  }
  return best ? probe.free_bytes(*best) : 0;
}

uint64_t free_disk_space(const fs::path& path) { return free_disk_space(path, system_disk_probe()); }

}  // namespace tolm::maintenance
