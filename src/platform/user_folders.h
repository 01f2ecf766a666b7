// The desktop's named user folders, as the session's settings (XDG user directories) place them.
#pragma once

#include <filesystem>
#include <optional>

namespace tolm::platform {

// The user's Documents folder as the desktop names it (GLib reads $XDG_CONFIG_HOME/user-dirs.dirs),
// or none when the desktop names none. Not checked to exist. Any thread.
std::optional<std::filesystem::path> documents_folder();

}  // namespace tolm::platform
