// run: the program's start-up. It assembles the desktop shell from the shipped configuration,
// runs the setup hook once window "main" is shown, routes the page's three commands to the
// blocking pool and applies the close rule and the tray's rules, and runs the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/page_files.h"
#include "lib/setup_hook.h"
#include "lib/shell_config.h"
#include "platform/linux/desktop_app.h"

namespace tolm::lib {

struct RunOptions {
  SetupHook setup;
  std::function<std::optional<platform::desktop::PageFile>(std::string_view)> page = embedded_page_file;
  std::string app_id = kAppId;
};

// Returns the process's exit status once the event loop has ended: 0 after a close or Quit (and
// for a second start, which only brings the first instance's window forward), 1 after a failed
// start with its message on standard error and in an error dialog the user has closed.
int run(const RunOptions& options);

}  // namespace tolm::lib
