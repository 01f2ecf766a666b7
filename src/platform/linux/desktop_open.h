// Opening links, files and folders with the user's default handlers (GIO), and showing a file in
// the file manager. A handler started for the call gets this process's environment without the
// web engine's settings the shell made (engine_environment.h). Any thread; each call blocks until
// the handler has been asked.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace tolm::platform::desktop {

inline constexpr const char* kNoHandlerText = "No app is set up on this computer to open this.";

// Fails with kNoHandlerText, of kind kNoHandler, when no app is set up for the link's scheme or the
// file's type; with GIO's own text for any other failure.
Status open_uri_with_default(const std::string& uri);
Status open_path_with_default(const std::filesystem::path& path);
// org.freedesktop.FileManager1.ShowItems on the session bus; without a file manager that offers
// it, the file's folder is opened instead.
Status reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace tolm::platform::desktop
