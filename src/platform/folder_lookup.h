// Many items looked up below one folder: the folder is opened once and each item found from it,
// so that a lookup walks only the relative part of its path, not the whole path each time.
#pragma once

#include <filesystem>
#include <string>

namespace tolm::platform {

// A folder held open for lookups below it. Made on a folder that cannot be opened (missing, not
// a folder), it looks each item up by its whole path instead, with the same answers. The folder
// is the one opened when this was made, whatever is renamed later; for one thread at a time.
class FolderLookup {
 public:
  explicit FolderLookup(const std::filesystem::path& folder);
  FolderLookup(const FolderLookup&) = delete;
  FolderLookup& operator=(const FolderLookup&) = delete;
  ~FolderLookup();

  // Whether anything (a link included, not followed) is at `relative` below the folder: the
  // answer of std::filesystem::exists(std::filesystem::symlink_status(folder / relative)), where
  // a failure to look is no item. An absolute `relative` names its own path.
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path folder_;
  int descriptor_ = -1;
};

}  // namespace tolm::platform
