// A launched game's session: the threads that follow a running game from its spawn to its end.
// launch_game hands the started process over here; the session pumps its output into the game
// log, watches for its window, waits for its exit and records how it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/redaction.h"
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
  // Redacted from every logged line: the session's access token and the player's name.
  diagnostics::KnownSecrets secrets;
  // The Java argument file of the launch, removed when the session ends; empty when none.
  std::filesystem::path argument_file;
};

// Starts the session's threads (window watcher, one output pump per stream, exit monitor) and
// returns at once. The exit monitor removes the game from Core.running, records its end and
// removes the argument file. The threads keep `core` and the services of `engine` in use until
// engine.sessions reports them idle; a thread that cannot start is thrown as std::system_error.
void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game);

// The bodies of the session's threads. Each runs on the calling thread until its work is done;
// start_game_session runs each on a detached thread of its own.

// The game log behind the lock that a session's two pumps share.
struct GameLog {
  explicit GameLog(platform::OutputFile opened) : file(std::move(opened)) {}
  std::mutex lock;
  platform::OutputFile file;
};

// Copies one stream of the game into the log, a line at a time, each line redacted of `secrets`
// and ended by a line feed (a carriage return before the game's line feed is dropped), until the
// stream ends or a read fails. A stream logs at most 8 MiB of line text (the line crossing the
// mark still whole); a line is cut after 1 MiB (at a character's end), the rest of it up to its
// line feed discarded and still counted as read; after a line that is not UTF-8 the stream logs
// nothing more. Past either limit the stream is still read to its end, so the game never blocks
// on a full pipe. Write failures are ignored.
void pump_game_output(platform::Process& process, platform::OutputStream stream, GameLog& log,
                      const diagnostics::KnownSecrets& secrets);

// Every 250 ms, up to 1200 times: ends when `game_id` no longer runs as `pid`, and emits
// "window-shown" with the game id and ends once the process shows a window (platform/game_windows.h).
void watch_game_window(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid);

// Waits for the process to end, emits "game-exited", takes the game out of Core.running, adds
// the session's length since `start` by engine.clock (at most 86,400 s; nothing when the clock
// went back) to its play time and saves the library, removes `argument_file` (when not empty),
// then records the end: "ready" "Game closed. Ready to play." after exit code 0 or a kill by
// stop_game, otherwise (300 ms later, after the crash analysis) "failed" with the finding's
// title and summary or the exit-code text. While another game's operation holds the busy flag
// nothing is recorded: a failing exit emits "game-failure" with its text, then "state-changed".
void monitor_game_exit(const Engine& engine, model::Core& core, const std::string& game_id,
                       std::chrono::system_clock::time_point start, platform::Process& process,
                       const std::filesystem::path& argument_file);

}  // namespace tolm::engine
