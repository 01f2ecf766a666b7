#include "launchers/launchers.h"

#include <vector>

#include "storage/path_safety.h"

namespace tolm::launchers {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// refuse_links with this guard looks at the named folder alone, never at the folders above it: a
// linked home or data folder is the user's own (a relative root is above no absolute path).
const storage::LinkGuard kEachFolderAlone{fs::path("each folder alone")};

std::vector<fs::path> folder_roots(const fs::path& folder) {
  std::vector<fs::path> roots;
  for (fs::path root : {folder, read_instance_dir_setting(folder, "prismlauncher.cfg"),
                        read_instance_dir_setting(folder, "multimc.cfg"), folder / "Instances"}) {
    if (roots.empty() || roots.back() != root) roots.push_back(std::move(root));
  }
  return roots;
}

json instances_reply(const std::vector<storage::DiscoveredInstance>& found) {
  json list = json::array();
  for (const storage::DiscoveredInstance& instance : found) list.push_back(storage::to_json(instance));
  return json{{"instances", std::move(list)}};
}

}  // namespace

Result<json> discover_instances(const Launchers& launchers, const std::optional<std::string>& folder) {
  std::vector<fs::path> roots;
  if (folder) {
    const fs::path given(*folder);
    TOLM_TRY(storage::refuse_links(kEachFolderAlone, given));
    if (std::optional<storage::DiscoveredInstance> itself = read_launcher_instance(given)) {
      return instances_reply({std::move(*itself)});
    }
    roots = folder_roots(given);
  } else {
    roots = find_launcher_roots(launchers.folders);
  }
  return instances_reply(storage::unique_sorted_paths(kEachFolderAlone, roots, read_launcher_instance));
}

}  // namespace tolm::launchers
