#include "storage/instances.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/utf8.h"
#include "platform/file_identity.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;

nlohmann::json to_json(const DiscoveredInstance& instance) {
  nlohmann::json out = nlohmann::json::object();
  out["source"] = instance.source;
  out["name"] = instance.name;
  out["version"] = instance.version;
  out["loaderKind"] = instance.loader_kind;
  out["loaderVersion"] = instance.loader_version ? nlohmann::json(*instance.loader_version) : nlohmann::json();
  out["path"] = instance.path;
  out["gameDir"] = instance.game_dir;
  out["worlds"] = instance.worlds;
  out["mods"] = instance.mods;
  out["bytes"] = instance.bytes;
  out["memory"] = instance.memory ? nlohmann::json(*instance.memory) : nlohmann::json();
  out["supported"] = instance.supported;
  out["note"] = instance.note;
  return out;
}

std::vector<DiscoveredInstance> unique_sorted_paths(const LinkGuard& links, const std::vector<fs::path>& roots,
                                                    const InstanceReader& read) {
  std::vector<DiscoveredInstance> found;
  // One folder is one instance however it was reached: by its device and inode. A path that can
  // no longer be looked at is told apart by its exact text.
  std::set<platform::FileIdentity> seen_folders;
  std::set<std::string> seen_paths;
  const auto first_time = [&](const DiscoveredInstance& record) {
    if (const std::optional<platform::FileIdentity> identity = platform::file_identity(record.path)) {
      return seen_folders.insert(*identity).second;
    }
    return seen_paths.insert(record.path).second;
  };
  for (const fs::path& root : roots) {
    if (!refuse_links(links, root).ok()) continue;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) continue;
    size_t examined = 0;
    for (; it != fs::directory_iterator() && examined < kEntriesExaminedPerRoot; it.increment(ec)) {
      if (ec) break;
      ++examined;
      std::optional<DiscoveredInstance> record = read(it->path());
      if (!record) continue;
      if (first_time(*record)) found.push_back(std::move(*record));
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const DiscoveredInstance& a, const DiscoveredInstance& b) {
    if (a.source != b.source) return a.source < b.source;
    return unicode_lower(a.name) < unicode_lower(b.name);
  });
  return found;
}

}  // namespace tolm::storage
