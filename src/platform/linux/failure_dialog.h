// The small window that tells a user who started the program from the desktop, with no terminal
// to read, why it could not start.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace tolm::platform::desktop {

// The dialog's window title.
inline constexpr char kFailureDialogTitle[] = "TOLM";

// Shows `text` in a modal error dialog over `parent` (may be null) with one Close button, and
// returns once the user closes it (the button, Escape, or a close request from the window
// manager). Main thread; runs the main loop while it waits.
void show_failure_dialog(GtkWindow* parent, const std::string& text);

}  // namespace tolm::platform::desktop
