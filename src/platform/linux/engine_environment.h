// The settings of the page's web engine that reach it only through the environment. The engine's
// processes inherit this process's environment, and so would every program this one starts (the
// game, and through it a browser; a browser or file manager opened for a link): a WebKit browser
// started from here would paint as the launcher's page does. The shell sets
// them once at start; the process spawner and the link opener leave them out of every program
// they start.
#pragma once

#include <string>
#include <vector>

namespace tolm::platform {

// Sets each of the engine's settings that the environment does not already hold; a value of the
// user's own stays, and is passed on to the programs started later as before. Only the first call
// does anything. Call before any other thread of the process has started: it changes the
// environment.
void set_engine_environment();

// The names of the variables set_engine_environment set (none before it ran, and none that held
// a value of the user's own), which no program this process starts inherits. Any thread.
const std::vector<std::string>& engine_variables_set();

}  // namespace tolm::platform
