// The setup hook's place in the start-up: the shell runs it once, on the main thread, after window
// "main" is shown and before the page loads, so no command reaches the program before it has
// succeeded. It builds Core around the shell, builds the tray, and hands back what the shell
// serves from then on. A failure ends the start: the text goes to standard error, the status is 1,
// no dialog is shown.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "lib/close_rule.h"
#include "lib/command_router.h"
#include "model/core.h"
#include "platform/shell.h"

namespace tolm::lib {

// What the shell offers the hook. Valid only during the call, except `shell`, which lives until
// the process ends.
struct AppContext {
  std::shared_ptr<platform::Shell> shell;
  // Builds the tray icon and its menu; a failure is the hook's.
  std::function<Status()> build_tray;
};

// What the hook registers with the shell: the managed Core (null for a build that serves none),
// the router of the page's commands and what the close rule reads.
struct SetupOutcome {
  std::shared_ptr<model::Core> core;
  std::shared_ptr<CommandRouter> router;
  std::shared_ptr<const Activity> activity;
};

using SetupHook = std::function<Result<SetupOutcome>(AppContext& context)>;

}  // namespace tolm::lib
