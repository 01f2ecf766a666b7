#include "engine/running_games.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/time_text.h"
#include "engine/game_session.h"
#include "model/library.h"
#include "model/whole_file.h"
#include "storage/atomic_file.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// One entry of running-games.json as an earlier run of the launcher wrote it.
struct RecordedGame {
  std::string game_id;
  int pid = 0;
  uint64_t process_start = 0;
  std::chrono::system_clock::time_point session_start;
};

// The entries of the file that have the form save_running_games writes; a file that is missing
// or not JSON has none. An entry without a readable session start counts its session from `now`.
std::vector<RecordedGame> read_running_games(const fs::path& file, std::chrono::system_clock::time_point now) {
  const Result<std::string> text = model::read_whole_file(file);
  if (!text) return {};
  const json games = json::parse(*text, nullptr, false);
  if (!games.is_object()) return {};
  std::vector<RecordedGame> recorded;
  for (const auto& [id, entry] : games.items()) {
    if (!entry.is_object()) continue;
    const json pid = entry.value("pid", json());
    const json process_start = entry.value("processStart", json());
    if (!pid.is_number_unsigned() || pid.get<uint64_t>() > std::numeric_limits<int>::max()) continue;
    if (!process_start.is_number_unsigned()) continue;
    const json session_start = entry.value("sessionStart", json());
    const std::optional<std::chrono::system_clock::time_point> start =
        session_start.is_string() ? parse_rfc3339(session_start.get<std::string>()) : std::nullopt;
    recorded.push_back(RecordedGame{.game_id = id,
                                    .pid = pid.get<int>(),
                                    .process_start = process_start.get<uint64_t>(),
                                    .session_start = start.value_or(now)});
  }
  return recorded;
}

}  // namespace

std::optional<model::GameSession> running_entry(model::Core& core, const std::string& game_id) {
  return core.running.with([&](const auto& running) -> std::optional<model::GameSession> {
    const auto found = running.find(game_id);
    if (found == running.end()) return std::nullopt;
    return found->second;
  });
}

bool runs_as(model::Core& core, const std::string& game_id, uint32_t pid) {
  const std::optional<model::GameSession> entry = running_entry(core, game_id);
  return entry && entry->pid == pid;
}

std::optional<model::GameSession> take_running_entry(model::Core& core, const std::string& game_id, uint32_t pid) {
  return core.running.with([&](auto& running) -> std::optional<model::GameSession> {
    const auto found = running.find(game_id);
    if (found == running.end() || found->second.pid != pid) return std::nullopt;
    model::GameSession taken = found->second;
    running.erase(found);
    return taken;
  });
}

void save_running_games(const Engine& engine, model::Core& core) {
  std::lock_guard file_lock(engine.sessions->running_games_file);
  const json games = core.running.with([](const std::map<std::string, model::GameSession>& running) {
    json object = json::object();
    for (const auto& [id, session] : running) {
      if (!session.process_start) continue;
      object[id] = json{{"pid", session.pid},
                        {"processStart", *session.process_start},
                        {"sessionStart", format_rfc3339(session.start)}};
    }
    return object;
  });
  const fs::path file = core.layout().running_games_file();
  if (games.empty()) {
    (void)core.files->remove(file);
  } else {
    (void)storage::save_json_pretty(*core.files, core.links, file, games);
  }
}

void adopt_running_games(const Engine& engine, model::Core& core) {
  const std::vector<model::Game> games = core.state.with([](const model::Data& data) { return data.games; });
  // No game of this run has started yet, so every argument file is one an earlier run left.
  for (const model::Game& game : games) {
    if (const Result<fs::path> folder = model::game_folder_of(core, game); folder.ok()) {
      (void)core.files->remove(model::GameLayout(*folder).argument_file());
    }
  }
  for (const RecordedGame& recorded : read_running_games(core.layout().running_games_file(), engine.clock.now())) {
    const bool in_library =
        std::any_of(games.begin(), games.end(), [&](const model::Game& game) { return game.id == recorded.game_id; });
    if (!in_library) continue;
    std::unique_ptr<platform::Process> process = engine.spawner.adopt(recorded.pid, recorded.process_start);
    if (process == nullptr) continue;
    const model::GameSession session{.pid = static_cast<uint32_t>(recorded.pid),
                                     .pidfd = process->pidfd(),
                                     .start = recorded.session_start,
                                     .process_start = recorded.process_start};
    core.running.with([&](std::map<std::string, model::GameSession>& running) { running[recorded.game_id] = session; });
    start_adopted_session(engine, core, recorded.game_id, session.start, std::move(process));
  }
  save_running_games(engine, core);
}

}  // namespace tolm::engine
