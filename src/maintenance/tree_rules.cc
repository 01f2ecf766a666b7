#include "maintenance/tree_rules.h"

#include <system_error>

namespace tolm::maintenance {
namespace fs = std::filesystem;

bool lies_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& part : folder) {
    if (part.empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::exists(status);
}

bool any_game_running(model::Core& core) {
  return core.running.with([](const auto& running) { return !running.empty(); });
}

}  // namespace tolm::maintenance
