#include "engine/game_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "crash/crash.h"
#include "diagnostics/redaction.h"
#include "engine/log4j_events.h"
#include "engine/output_lines.h"
#include "engine/running_games.h"
#include "model/library.h"
#include "model/progress.h"
#include "storage/atomic_file.h"

namespace tolm::engine {
namespace {

using std::chrono::milliseconds;

constexpr int kWatchPasses = 1200;
constexpr milliseconds kWatchInterval{250};
// Java has read its argument file long before 10 s have passed.
constexpr int kArgumentFilePasses = 40;
constexpr milliseconds kCrashPause{300};
constexpr size_t kReadBuffer = 8192;
// The streams end with the game: what its pipes still hold takes moments to read.
constexpr std::chrono::seconds kStreamsEnd{10};
constexpr uint64_t kMaxSessionSeconds = 86'400;
constexpr const char* kGameClosed = "Game closed. Ready to play.";

void add_play_time(const Engine& engine, model::Core& core, const std::string& game_id,
                   std::chrono::system_clock::time_point start) {
  const std::chrono::system_clock::time_point now = engine.clock.now();
  const std::optional<uint64_t> length =
      now < start ? std::nullopt
                  : std::optional<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count());
  core.state.with([&](model::Data& data) {
    const auto game = std::find_if(data.games.begin(), data.games.end(),
                                   [&](const model::Game& candidate) { return candidate.id == game_id; });
    if (game == data.games.end() || !length) return;
    const uint64_t added = std::min(*length, kMaxSessionSeconds);
    game->playtime = game->playtime > std::numeric_limits<uint64_t>::max() - added
                         ? std::numeric_limits<uint64_t>::max()
                         : game->playtime + added;
  });
  (void)model::save_state(core);
}

// The failure text of a failing exit, after the crash analysis had its chance: a finding is
// stored as the game's crash file and sent to the page first.
// The session's own output is classified as it came, never the redacted file, in which a player
// named like a word of the crash would have hidden it.
std::string failure_message(const Engine& engine, model::Core& core, const std::string& game_id,
                            std::chrono::system_clock::time_point start, int exit_code, const SessionLog* log) {
  engine.sleeper.sleep_for(kCrashPause);
  const std::optional<std::string> output = log != nullptr ? std::optional(log->recent_output()) : std::nullopt;
  const std::optional<crash::CrashFinding> finding = crash::collect_crash_evidence(
      engine.crash, core, game_id, start, output, log != nullptr ? log->secrets() : diagnostics::KnownSecrets{});
  if (!finding) {
    return "The game closed unexpectedly (exit code " + std::to_string(exit_code) +
           "). TOLM did not recognise this crash; view the log or create a report.";
  }
  const nlohmann::ordered_json diagnosis = crash::finding_json(*finding);
  if (const Result<std::filesystem::path> folder = model::game_folder(core, game_id); folder.ok()) {
    (void)storage::save_json_pretty(*core.files, core.links, *folder / "logs" / "tolm-crash.json", diagnosis);
  }
  core.emit("crash-diagnosis", nlohmann::ordered_json{{"diagnosis", diagnosis}, {"gameId", game_id}});
  return finding->title + ". " + finding->summary;
}

// Whether the current operation belongs to another game's job, which the end must not overwrite.
bool another_job_runs(model::Core& core, const std::string& game_id) {
  if (!core.busy.load()) return false;
  return core.operation.with([&](const std::optional<model::Operation>& operation) {
    return operation.has_value() && operation->game_id != game_id;
  });
}

void record_end(model::Core& core, const std::string& game_id, const std::optional<std::string>& failure) {
  if (another_job_runs(core, game_id)) {
    if (failure) core.emit("game-failure", *failure);
    core.emit("state-changed", nullptr);
  } else if (!failure) {
    model::report_phase(core, game_id, model::Phase::kReady, kGameClosed);
  } else {
    model::emit_operation(
        core,
        model::Operation{
            .id = game_id, .game_id = game_id, .phase = model::Phase::kFailed, .message = *failure, .error = *failure});
  }
}

// Tells the registry, as it goes, that a session thread has ended, however its body left.
class ThreadEnd {
 public:
  explicit ThreadEnd(SessionRegistry& registry) : registry_(registry) {}
  ~ThreadEnd() { registry_.thread_ended(); }
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;

 private:
  SessionRegistry& registry_;
};

// Runs `body` on a thread of the engine's session starter, counted by the registry. A body
// handles every failure its calls answer; a fault that escapes it is not hidden.
template <class Body>
void start_thread(const Engine& engine, Body body) {
  const std::shared_ptr<SessionRegistry> registry = engine.sessions;
  registry->thread_starting();
  const auto began = std::make_shared<std::atomic<bool>>(false);
  try {
    engine.session_threads([registry, began, body = std::move(body)]() mutable {
      *began = true;
      const ThreadEnd end(*registry);
      body();
    });
  } catch (...) {
    // No thread was started: it counts as ended here, and the fault goes on to the caller. A
    // starter that ran the body in place, where it faulted, has counted its end already.
    if (!began->load()) registry->thread_ended();
    throw;
  }
}

// Ends a game that no exit monitor follows, as its monitor would: the process killed and waited
// for, and forgotten by the registry, Core.running, running-games.json and the argument file.
// Without this it would show as playing for ever and never start again.
void end_unfollowed_game(const Engine& engine, model::Core& core, const std::string& game_id,
                         platform::Process& process, ArgumentFile& arguments) {
  const auto pid = static_cast<uint32_t>(process.pid());
  if (process.kill().ok()) (void)process.wait();
  engine.sessions->remove(pid, &process);
  (void)take_running_entry(core, game_id, pid);
  save_running_games(engine, core);
  arguments.remove();
}

}  // namespace

Result<std::unique_ptr<platform::FileWriter>> replace_game_log(platform::FileSystem& files,
                                                               const model::GameLayout& game) {
  const std::filesystem::path next = game.next_log();
  TOLM_TRY(files.remove(next));
  TOLM_TRY(files.remove(game.trimmed_log()));
  TOLM_ASSIGN_OR_RETURN(std::unique_ptr<platform::FileWriter> log,
                        files.open_output(next, platform::OutputFile::Mode::kNew));
  if (const Status placed = files.rename(next, game.latest_log()); !placed.ok()) {
    log.reset();
    (void)files.remove(next);
    return placed.failure();
  }
  return log;
}

ArgumentFile::ArgumentFile(std::shared_ptr<platform::FileSystem> files, std::filesystem::path path)
    : files_(std::move(files)), path_(std::move(path)) {}

void ArgumentFile::remove() {
  if (path_.empty()) return;
  std::call_once(removed_, [this] { (void)files_->remove(path_); });
}

void pump_game_output(platform::Process& process, platform::OutputStream stream, SessionLog& log,
                      ArgumentFile* argument_file) {
  OutputLines reader(local_event_time);
  std::vector<std::string> lines;
  const auto log_lines = [&] {
    for (const std::string& line : lines) log.append(line, diagnostics::redact_text(line, log.secrets()));
    lines.clear();
  };
  std::array<char, kReadBuffer> buffer{};
  for (;;) {
    const Result<size_t> read = process.read(stream, buffer.data(), buffer.size());
    if (!read.ok() || *read == 0) break;
    if (argument_file != nullptr) argument_file->remove();
    reader.take(std::string_view(buffer.data(), *read), lines);
    log_lines();
  }
  reader.finish(lines);
  log_lines();
  log.stream_ended();
}

void watch_game_window(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid,
                       ArgumentFile* argument_file) {
  const std::unique_ptr<platform::WindowDisplay> display = engine.windows.open();
  for (int pass = 0; pass < kWatchPasses; ++pass) {
    engine.sleeper.sleep_for(kWatchInterval);
    if (argument_file != nullptr && pass + 1 == kArgumentFilePasses) argument_file->remove();
    if (!runs_as(core, game_id, pid)) return;
    if (display->find_process_window(pid)) {
      if (argument_file != nullptr) argument_file->remove();
      core.emit("window-shown", game_id);
      return;
    }
  }
}

void monitor_game_exit(const Engine& engine, model::Core& core, const std::string& game_id,
                       std::chrono::system_clock::time_point start, platform::Process& process,
                       ArgumentFile* argument_file, SessionLog* log) {
  const Result<int> exit_code = process.wait();
  const auto pid = static_cast<uint32_t>(process.pid());
  // The last rewrite of the log comes while the game's entry still says the log is its own.
  if (log != nullptr && log->wait_for_streams(2, kStreamsEnd)) log->finish();
  // Forgotten before the entry goes, so that a stop_game whose kill failed meanwhile puts no
  // entry back for a game that has ended.
  engine.sessions->remove(pid, &process);
  core.emit("game-exited", game_id);
  const bool was_running = take_running_entry(core, game_id, pid).has_value();
  save_running_games(engine, core);
  add_play_time(engine, core, game_id, start);
  if (argument_file != nullptr) argument_file->remove();

  // A game that stop_game took out of Core.running before killing it closed cleanly.
  std::optional<int> failing_code;
  if (!exit_code.ok()) {
    failing_code = -1;
  } else if (was_running && *exit_code != 0) {
    failing_code = *exit_code;
  }
  std::optional<std::string> failure;
  if (failing_code) failure = failure_message(engine, core, game_id, start, *failing_code, log);
  record_end(core, game_id, failure);
}

void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game) {
  const std::shared_ptr<platform::Process> process = std::move(game.process);
  const auto pid = static_cast<uint32_t>(process->pid());
  const auto log = std::make_shared<SessionLog>(
      core.files, model::GameLayout(std::move(game.folder)), std::move(game.log), std::move(game.secrets),
      [&core, game_id = game.game_id, pid](const std::function<void()>& replace) {
        return core.running.with([&](std::map<std::string, model::GameSession>& running) {
          const auto entry = running.find(game_id);
          if (entry == running.end() || entry->second.pid != pid) return false;
          replace();
          return true;
        });
      });
  const auto arguments = std::make_shared<ArgumentFile>(core.files, std::move(game.argument_file));
  engine.sessions->add(pid, process);
  const std::chrono::system_clock::time_point start = engine.clock.now();

  // Each thread keeps its own copy of the engine's references and of what it shares. The exit
  // monitor starts first, so that whatever fails after it has a monitor to record the game's end.
  try {
    start_thread(engine, [engine, &core, game_id = game.game_id, start, process, arguments, log] {
      monitor_game_exit(engine, core, game_id, start, *process, arguments.get(), log.get());
    });
  } catch (...) {
    end_unfollowed_game(engine, core, game.game_id, *process, *arguments);
    throw;
  }
  size_t pumps = 0;
  try {
    start_thread(engine, [engine, &core, game_id = game.game_id, pid, arguments] {
      watch_game_window(engine, core, game_id, pid, arguments.get());
    });
    for (const platform::OutputStream stream : {platform::OutputStream::kStdout, platform::OutputStream::kStderr}) {
      start_thread(engine,
                   [process, stream, log, arguments] { pump_game_output(*process, stream, *log, arguments.get()); });
      ++pumps;
    }
  } catch (...) {
    // A game whose output nobody reads blocks on a full pipe: it is stopped as stop_game stops
    // it, its entry taken before the kill so that the end counts as a stop, and its monitor
    // records that end without waiting for streams that no pump reads.
    for (; pumps < 2; ++pumps) log->stream_ended();
    (void)take_running_entry(core, game.game_id, pid);
    (void)process->kill();
    throw;
  }
}

void start_adopted_session(const Engine& engine, model::Core& core, const std::string& game_id,
                           std::chrono::system_clock::time_point start, std::unique_ptr<platform::Process> adopted) {
  const std::shared_ptr<platform::Process> process = std::move(adopted);
  engine.sessions->add(static_cast<uint32_t>(process->pid()), process);
  start_thread(engine,
               [engine, &core, game_id, start, process] { monitor_game_exit(engine, core, game_id, start, *process); });
}

}  // namespace tolm::engine
