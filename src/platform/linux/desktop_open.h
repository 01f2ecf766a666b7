// Opening links, files and folders with the user's default handlers (GIO), and showing a file in
// the file manager. Any thread; each call blocks until the handler has been asked.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace tolm::platform::desktop {

// Fails with GIO's own text ("No application is registered as handling this file", ...).
Status open_uri_with_default(const std::string& uri);
Status open_path_with_default(const std::filesystem::path& path);
// org.freedesktop.FileManager1.ShowItems on the session bus; without a file manager that offers
// it, the file's folder is opened instead.
Status reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace tolm::platform::desktop
