// Whole folder trees as values, to compare a game folder before and after an operation: "path/"
// for a folder, "path" -> bytes for a file, "path@" for anything else.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imports/backups.h"
#include "support/temp_dir.h"

namespace tolm::imports {

using Tree = std::map<std::string, std::string>;

// The tree below `root`, only the names in `names` at the top (all when empty).
inline Tree tree_of(const std::filesystem::path& root, const std::vector<std::string>& names = {}) {
  namespace fs = std::filesystem;
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (!names.empty() && std::find(names.begin(), names.end(), relative.begin()->string()) == names.end()) {
      if (it->is_directory() && it.depth() == 0) it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = it->symlink_status();
    if (fs::is_directory(status)) {
      tree[relative.string() + "/"] = "";
    } else if (fs::is_regular_file(status)) {
      tree[relative.string()] = testing::read_file(it->path());
    } else {
      tree[relative.string() + "@"] = "";
    }
  }
  return tree;
}

inline std::vector<std::string> item_names() { return {kBackupItems.begin(), kBackupItems.end()}; }

// The seven items and transaction.json of a game folder.
inline Tree game_state(const std::filesystem::path& game) {
  std::vector<std::string> names = item_names();
  names.push_back("transaction.json");
  return tree_of(game, names);
}

}  // namespace tolm::imports
