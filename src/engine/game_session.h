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
#include "model/data_layout.h"
#include "platform/file_system.h"
#include "platform/process_spawner.h"

namespace tolm::engine {

// What launch_game hands to the session. The game is in Core.running under `game_id` already.
struct LaunchedGame {
  std::string game_id;
  std::unique_ptr<platform::Process> process;
  // The game folder's new logs/tolm-latest.log (replace_game_log), put in place before the spawn,
  // so a game is never started whose output has nowhere to go.
  std::unique_ptr<platform::FileWriter> log;
  // Texts redacted from every logged line: the session's access token and the player's name.
  diagnostics::KnownSecrets secrets;
  // The Java argument file of the launch, removed as soon as Java has read it; empty when none.
  std::filesystem::path argument_file;
};

// Starts the session's threads (window watcher, one output pump per stream, exit monitor) and
// returns at once. The exit monitor removes the game from Core.running and records its end. The
// threads keep `core` and the services of `engine` in use until engine.sessions reports them
// idle; a thread that cannot start is thrown as std::system_error.
void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game);

// Follows a game that an earlier run of the launcher started, adopted with `process` and already
// in Core.running: only its exit monitor runs, since its output went to the earlier run.
void start_adopted_session(const Engine& engine, model::Core& core, const std::string& game_id,
                           std::chrono::system_clock::time_point start, std::unique_ptr<platform::Process> process);

// Puts a new, empty logs/tolm-latest.log in place of the last session's and opens it: made as
// logs/tolm-latest.log.new (a leftover of an earlier launch removed first; never opened through
// a link) and renamed over the old log. A pump of an earlier session still writes into the old
// file only, and a link at the log's name is replaced, never followed. Fails with the system's
// text; the old log then stays as it was.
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

// The game log behind the lock that a session's two pumps share.
struct GameLog {
  explicit GameLog(std::unique_ptr<platform::FileWriter> opened) : file(std::move(opened)) {}
  std::mutex lock;
  const std::unique_ptr<platform::FileWriter> file;
};

// Copies one stream of the game into the log, a line at a time, each line redacted of `secrets`
// and ended by a line feed (a carriage return before the game's line feed is dropped), until the
// stream ends (with the game, platform::Process::read) or a read fails. A stream logs at most
// 8 MiB of line text (the line crossing the mark still whole); a line is cut after 1 MiB (at a
// character's end), the rest of it up to its line feed discarded and still counted as read;
// after a line that is not UTF-8 the stream logs nothing more. Past either limit the stream is
// still read to its end, so the game never blocks on a full pipe. Write failures are ignored.
// The stream's first bytes remove `argument_file` (when given) before they are logged.
void pump_game_output(platform::Process& process, platform::OutputStream stream, GameLog& log,
                      const diagnostics::KnownSecrets& secrets, ArgumentFile* argument_file = nullptr);

// Every 250 ms, up to 1200 times: ends when `game_id` no longer runs as `pid`, and emits
// "window-shown" with the game id and ends once the process shows a window (platform/game_windows.h).
// Removes `argument_file` (when given) after 40 passes (10 s) or once the window shows.
void watch_game_window(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid,
                       ArgumentFile* argument_file = nullptr);

// Waits for the process to end, emits "game-exited", takes the game out of Core.running (and out
// of running-games.json), adds the session's length since `start` by engine.clock (at most
// 86,400 s; nothing when the clock went back) to its play time and saves the library, removes
// `argument_file` (when given), then records the end: "ready" "Game closed. Ready to play." after
// exit code 0 or a kill by stop_game, otherwise (300 ms later, after the crash analysis)
// "failed" with the finding's title and summary or the exit-code text. While another game's
// operation holds the busy flag nothing is recorded: a failing exit emits "game-failure" with its
// text, then "state-changed".
void monitor_game_exit(const Engine& engine, model::Core& core, const std::string& game_id,
                       std::chrono::system_clock::time_point start, platform::Process& process,
                       ArgumentFile* argument_file = nullptr);

}  // namespace tolm::engine
