// The setup hook's place in the start-up: the shell runs it once, on the main thread, after window
// "main" is shown and before the page loads, so no command reaches the program before it has
// succeeded. It builds Core around the shell, builds the tray, and hands back what the shell
// serves from then on. A failure ends the start: the text goes to standard error, the status is 1,
// no dialog is shown.
#pragma once

#include <functional>
#include <memory>

#include "lib/command_router.h"
#include "platform/result.h"
#include "platform/shell.h"

namespace tolm::lib {

// What the shell offers the hook. Valid only during the call, except `shell`, which lives until
// the process ends.
struct AppContext {
  platform::Shell& shell;
  // Builds the tray icon and its menu and registers the tray state; a failure is the hook's.
  std::function<Status()> build_tray;
};

// What the hook hands back: the router of the page's commands and what the close rule reads.
struct SetupOutcome {
  std::shared_ptr<CommandRouter> router;
  std::shared_ptr<const Activity> activity;
};

using SetupHook = std::function<Result<SetupOutcome>(AppContext& context)>;

// The hook of a build without the state layer: builds the tray and serves the PendingRouter.
Result<SetupOutcome> interim_setup(AppContext& context);

}  // namespace tolm::lib
