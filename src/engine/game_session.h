// A launched game's session: the threads that follow a running game from its spawn to its end.
// launch_game hands the started process over here; the session pumps its output into the game
// log, watches for its window, waits for its exit and records how it ended.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/core.h"
#include "platform/output_file.h"
#include "platform/process_spawner.h"

namespace tolm::engine {

// What launch_game hands to the session. The game is in Core.running under `game_id` already.
struct LaunchedGame {
  std::string game_id;
  std::unique_ptr<platform::Process> process;
  // The game folder's logs/tolm-latest.log, created and truncated before the spawn, so a game is
  // never started whose output has nowhere to go.
  platform::OutputFile log;
  // Texts redacted from every logged line: the session's access token and the player's name.
  std::vector<std::string> secrets;
  // The Java argument file of the launch, removed when the session ends; empty when none.
  std::filesystem::path argument_file;
};

// Starts the session's threads (window watcher, one output pump per stream, exit monitor) and
// returns at once. The exit monitor removes the game from Core.running, records its end and
// removes the argument file.
void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game);

}  // namespace tolm::engine
