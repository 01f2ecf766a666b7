#include "engine/folder_swap.h"

#include <system_error>

#include "platform/os_error.h"

namespace tolm::engine {
namespace fs = std::filesystem;

Status swap_in_folder(const fs::path& fresh, const fs::path& target) {
  fs::path old = target;
  old += ".tolm-old";
  std::error_code error;
  fs::remove_all(old, error);
  if (fs::exists(fs::symlink_status(target, error))) {
    fs::rename(target, old, error);
    if (error) return fail(os_error_text(error));
  }
  fs::rename(fresh, target, error);
  if (error) return fail(os_error_text(error));
  fs::remove_all(old, error);
  return ok_status();
}

}  // namespace tolm::engine
