#include "engine/running_games.h"

namespace tolm::engine {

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

}  // namespace tolm::engine
