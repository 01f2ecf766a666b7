#include "platform/user_folders.h"

#include <glib.h>

namespace tolm::platform {

std::optional<std::filesystem::path> documents_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::filesystem::path(folder);
}

}  // namespace tolm::platform
