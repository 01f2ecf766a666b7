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
#include "engine/session_log.h"
#include "model/core.h"
#include "model/data_layout.h"
#include "platform/file_system.h"
#include "platform/process_spawner.h"

namespace tolm::engine {

// What launch_game hands to the session. The game is in Core.running under `game_id` already.
struct LaunchedGame {
  std::string game_id;
  // The game's folder, whose logs/ holds the session's log.
  std::filesystem::path folder;
  std::unique_ptr<platform::Process> process;
  // The game folder's new logs/tolm-latest.log (replace_game_log), put in place before the spawn,
  // so a game is never started whose output has nowhere to go.
  std::unique_ptr<platform::FileWriter> log;
  // Texts redacted from every logged line and from the crash finding's evidence: the session's
  // access token and the player's name.
  diagnostics::KnownSecrets secrets;
  // The Java argument file of the launch, removed as soon as Java has read it; empty when none.
  std::filesystem::path argument_file;
};

// Starts the session's threads (exit monitor, window watcher, one output pump per stream) and
// returns at once. The exit monitor removes the game from Core.running and records its end. The
// threads keep `core` and the services of `engine` in use until engine.sessions reports them
// idle. A thread that cannot start is thrown as std::system_error once the game is ended: killed
// and counted as stopped, its end recorded by the exit monitor, or, when the monitor itself could
// not start, taken out of Core.running here with nothing recorded.
void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game);

// Follows a game that an earlier run of the launcher started, adopted with `process` and already
// in Core.running: only its exit monitor runs, since its output went to the earlier run.
void start_adopted_session(const Engine& engine, model::Core& core, const std::string& game_id,
                           std::chrono::system_clock::time_point start, std::unique_ptr<platform::Process> process);

// Puts a new, empty logs/tolm-latest.log in place of the last session's and opens it: made as
// logs/tolm-latest.log.new (a leftover of an earlier launch removed first, with one of a rewrite,
// logs/tolm-latest.log.trim; never opened through a link) and renamed over the old log. A pump of an earlier session
// still writes into the old file only, and a link at the log's name is replaced, never followed. Fails with the
// system's text; the old log then stays as it was.
Result<std::unique_ptr<platform::FileWriter>> replace_game_log(platform::FileSystem& files,
                                                               const model::GameLayout& game);

// The Java argument file of a launch, which holds the access token: removed as soon as Java has
// read it, which it does before it runs any of the game (its first output, its window, 10 s after
// the start, or its end, whichever comes first).
class ArgumentFile {
 public:
  // `path` empty: the launch has none.
  ArgumentFile(std::shared_ptr<platform::FileSystem> files, std::filesystem::path path);
  // Removes the file the first time it is called; later calls do nothing. A failed removal is
  // ignored: the start of the next launch or of the launcher removes it again. Any thread.
  void remove();

 private:
  const std::shared_ptr<platform::FileSystem> files_;
  const std::filesystem::path path_;
  std::once_flag removed_;
};

// The bodies of the session's threads. Each runs on the calling thread until its work is done;
// start_game_session runs each on a detached thread of its own.

// Copies one stream of the game into the session's log, a line at a time (OutputLines: the
// game's log4j events as plain lines, each line cut after 1 MiB, bytes that are not UTF-8 as
// U+FFFD), each line redacted of the log's secrets, until the stream ends (with the game,
// platform::Process::read) or a read fails; then tells the log that the stream has ended. The
// stream is read to its end whatever the log keeps, so the game never blocks on a full pipe. The
// stream's first bytes remove `argument_file` (when given) before they are logged.
void pump_game_output(platform::Process& process, platform::OutputStream stream, SessionLog& log,
                      ArgumentFile* argument_file = nullptr);

// Every 250 ms, up to 1200 times: ends when `game_id` no longer runs as `pid`, and emits
// "window-shown" with the game id and ends once the process shows a window (platform/game_windows.h).
// Removes `argument_file` (when given) after 40 passes (10 s) or once the window shows.
void watch_game_window(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid,
                       ArgumentFile* argument_file = nullptr);

// Waits for the process to end and, with a `log`, for its two streams to end (at most 10 s) and
// the log's last rewrite; emits "game-exited", takes the game out of Core.running (and out of
// running-games.json), adds the session's length since `start` by engine.clock (at most
// 86,400 s; nothing when the clock went back) to its play time and saves the library, removes
// `argument_file` (when given), then records the end: "ready" "Game closed. Ready to play." after
// exit code 0 or a kill by stop_game, otherwise (300 ms later, after the crash analysis of the
// log's unredacted recent output, or of the log file without a `log`) "failed" with the
// finding's title and summary or the exit-code text. While another game's operation holds the
// busy flag nothing is recorded: a failing exit emits "game-failure" with its text, then
// "state-changed".
void monitor_game_exit(const Engine& engine, model::Core& core, const std::string& game_id,
                       std::chrono::system_clock::time_point start, platform::Process& process,
                       ArgumentFile* argument_file = nullptr, SessionLog* log = nullptr);

}  // namespace tolm::engine
