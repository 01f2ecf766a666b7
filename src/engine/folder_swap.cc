#include "engine/folder_swap.h"

#include <system_error>

namespace tolm::engine {
namespace fs = std::filesystem;

Status swap_in_folder(platform::FileSystem& files, const fs::path& fresh, const fs::path& target) {
  fs::path old = target;
  old += ".tolm-old";
  std::error_code error;
  const bool existed = fs::exists(fs::symlink_status(target, error));
  Status moved = files.remove_tree(old);
  if (moved.ok() && existed) moved = files.rename(target, old);
  if (moved.ok()) {
    moved = files.rename(fresh, target);
    // The tree in use goes back to its place, so readers never find the place empty.
    if (!moved.ok() && existed) (void)files.rename(old, target);
  }
  if (!moved.ok()) {
    (void)files.remove_tree(fresh);
    return moved;
  }
  (void)files.remove_tree(old);
  return ok_status();
}

}  // namespace tolm::engine
