// stop_game: a polite close through the game's window, then a kill. The exit monitor and
// stop_game both take the game's entry out of Core.running; whoever takes it decides how the
// end counts, which is why the entry goes before the kill.
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/running_games.h"

namespace tolm::engine {
namespace {

using std::chrono::milliseconds;

constexpr int kClosePolls = 30;
constexpr milliseconds kClosePoll{100};
constexpr const char* kNotRunning = "Game is not running";
constexpr const char* kCouldNotStop = "Could not stop Minecraft.";

// Asks the game's window to close and gives the game 3 seconds to leave Core.running: whether it
// did. Nothing is asked of a window that does not take close requests.
bool close_through_window(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid) {
  const std::unique_ptr<platform::WindowDisplay> display = engine.windows.open();
  const std::optional<platform::WindowId> window = display->find_process_window(pid);
  if (!window || !display->accepts_close_request(*window) || !display->request_close(*window)) return false;
  for (int poll = 0; poll < kClosePolls; ++poll) {
    engine.sleeper.sleep_for(kClosePoll);
    if (!runs_as(core, game_id, pid)) return true;
  }
  return false;
}

Status kill_game(const Engine& engine, model::Core& core, const std::string& game_id, uint32_t pid) {
  const std::optional<model::GameSession> taken = take_running_entry(core, game_id, pid);
  if (!taken) return ok_status();
  // No process left in the registry: its exit monitor has waited for it, so it has ended.
  const std::shared_ptr<platform::Process> process = engine.sessions->find(pid);
  if (process == nullptr || process->kill().ok()) {
    // An entry a concurrent stop put back for this same process goes too.
    (void)take_running_entry(core, game_id, pid);
    return ok_status();
  }
  // The entry comes back only while the process lives: the exit monitor leaves the registry
  // before it takes the entry, so an entry put back after that would never be taken again.
  const bool put_back = core.running.with([&](auto& running) {
    if (engine.sessions->find(pid) == nullptr) return false;
    running.emplace(game_id, *taken);
    return true;
  });
  if (!put_back) return ok_status();
  save_running_games(engine, core);
  return fail(kCouldNotStop);
}

}  // namespace

Status stop_game(const Engine& engine, model::Core& core, std::string_view game_id) {
  const std::string id(game_id);
  const std::optional<model::GameSession> entry = running_entry(core, id);
  if (!entry) return fail(kNotRunning);
  if (close_through_window(engine, core, id, entry->pid)) return ok_status();
  return kill_game(engine, core, id, entry->pid);
}

}  // namespace tolm::engine
