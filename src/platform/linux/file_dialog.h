// The native open and save dialogs the page calls through window.__TOLM__.dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolm::platform::desktop {

// Shows a modal file chooser over `parent`. `options` may carry `title` (text), `defaultPath`
// (a folder, or for saving a file path whose name is proposed), `directory` (open a folder) and
// `filters` ([{name, extensions: ["png", ...]}]); other members and other types are ignored.
// `done` gets the chosen path, or nothing when the dialog is cancelled. Main thread.
void show_file_dialog(GtkWindow* parent, bool save, const nlohmann::json& options,
                      std::function<void(std::optional<std::string>)> done);

}  // namespace tolm::platform::desktop
