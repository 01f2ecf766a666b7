// Small libraries for tests of the model and the parts above it: a game with the six required
// fields and a Core around a list of games (on the real file system unless given another). Header-only, so only suites
// that link the model use it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "model/core.h"
#include "model/records.h"
#include "model/state_file.h"
#include "platform/linux/linux_file_system.h"

namespace tolm::testing {

inline constexpr const char* kGameId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr const char* kOtherGameId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// id, name, version 1.21.4, 4096 MB, not installed, created 2025-01-02T03:04:05+00:00; every
// other field at its default.
inline model::Game sample_game(std::string id = kGameId, std::string name = "Survival",
                               std::optional<std::string> folder = std::nullopt) {
  model::Game game;
  game.id = std::move(id);
  game.name = std::move(name);
  game.version = "1.21.4";
  game.memory = 4096;
  game.created = "2025-01-02T03:04:05+00:00";
  game.folder = std::move(folder);
  return game;
}

inline std::shared_ptr<model::Core> core_with_games(const std::filesystem::path& data_dir,
                                                    std::vector<model::Game> games,
                                                    std::shared_ptr<platform::Shell> shell = nullptr,
                                                    std::shared_ptr<platform::FileSystem> files = nullptr) {
  model::Data data;
  data.games = std::move(games);
  if (!files) files = std::make_shared<platform::LinuxFileSystem>();
  return std::make_shared<model::Core>(data_dir, std::move(data), std::move(shell), std::move(files));
}

// Writes `data` as the state file `target` on the real file system, links looked for from its
// folder down.
inline Status store_state(const std::filesystem::path& target, const model::Data& data) {
  platform::LinuxFileSystem files;
  return model::save_state_json(files, storage::LinkGuard(target.parent_path()), target, data);
}

}  // namespace tolm::testing

namespace tolm::model {

// Phases print as their text in test failures.
inline void PrintTo(Phase phase, std::ostream* out) { *out << phase_text(phase); }

}  // namespace tolm::model
