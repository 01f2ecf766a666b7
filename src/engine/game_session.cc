// A game session reduced to what the launch needs: its output copied into the log and its end
// recorded. The window watcher, the crash analysis and stop_game's part come with the full session.
#include "engine/game_session.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "diagnostics/redaction.h"
#include "model/operation.h"
#include "model/progress.h"

namespace tolm::engine {
namespace {

// What the session's threads share: the log behind its lock, and whether the output pump is done.
struct SessionState {
  explicit SessionState(LaunchedGame launched) : game(std::move(launched)) {}

  LaunchedGame game;
  std::mutex log_lock;
  std::mutex pump_lock;
  std::condition_variable pump_done;
  bool pumped = false;
};

// Copies one stream into the log line by line, each line redacted, until the stream ends.
void pump(SessionState& state, platform::OutputStream stream) {
  std::string pending;
  char buffer[8192];
  auto write_line = [&](std::string_view line) {
    const std::string text = diagnostics::redact_text(line, state.game.secrets) + "\n";
    std::lock_guard lock(state.log_lock);
    (void)state.game.log.write(text);
  };
  for (;;) {
    const Result<size_t> n = state.game.process->read(stream, buffer, sizeof buffer);
    if (!n || *n == 0) break;
    pending.append(buffer, *n);
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      write_line(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) write_line(pending);
}

void record_end(model::Core& core, const std::string& game_id, const Result<int>& code) {
  const int exit_code = code ? *code : -1;
  if (exit_code == 0) {
    model::report_phase(core, game_id, model::Phase::kReady, "Game closed. Ready to play.");
    return;
  }
  const std::string message = "The game closed unexpectedly (exit code " + std::to_string(exit_code) +
                              "). TOLM did not recognise this crash; view the log or create a report.";
  model::Operation record;
  record.id = game_id;
  record.game_id = game_id;
  record.phase = model::Phase::kFailed;
  record.message = message;
  record.error = message;
  model::emit_operation(core, std::move(record));
}

}  // namespace

void start_game_session(const Engine& engine, model::Core& core, LaunchedGame game) {
  auto state = std::make_shared<SessionState>(std::move(game));
  engine.session_threads([state] {
    pump(*state, platform::OutputStream::kStdout);
    std::lock_guard lock(state->pump_lock);
    state->pumped = true;
    state->pump_done.notify_all();
  });
  engine.session_threads([state, &core] {
    pump(*state, platform::OutputStream::kStderr);
    {
      std::unique_lock lock(state->pump_lock);
      state->pump_done.wait(lock, [&] { return state->pumped; });
    }
    const Result<int> code = state->game.process->wait();
    {
      std::lock_guard lock(state->log_lock);
      (void)state->game.log.close();
    }
    const std::string& game_id = state->game.game_id;
    core.running.with([&](std::map<std::string, model::GameSession>& running) { running.erase(game_id); });
    if (!state->game.argument_file.empty()) (void)core.files->remove(state->game.argument_file);
    record_end(core, game_id, code);
  });
}

}  // namespace tolm::engine
