// Reading and taking the entries of Core.running, each under its lock alone. An entry counts as
// a process's only while it holds that process id, so a game launched again is never mistaken
// for the one that ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "model/core.h"

namespace tolm::engine {

// A copy of the game's entry; none when it does not run.
std::optional<model::GameSession> running_entry(model::Core& core, const std::string& game_id);

// Whether the game runs as process `pid`.
bool runs_as(model::Core& core, const std::string& game_id, uint32_t pid);

// Takes the game's entry out while it names `pid` and gives it; none when it was not there.
std::optional<model::GameSession> take_running_entry(model::Core& core, const std::string& game_id, uint32_t pid);

// Writes the entries of Core.running whose process start time is known to running-games.json
// (DataLayout::running_games_file), as an object from game id to {"pid", "processStart" (the
// start time of platform::ProcessSpawner::start_time), "sessionStart" (RFC 3339)}; removes the
// file when there is none. Best effort: a failure is ignored, and the next change writes the
// whole file again. Any thread; calls are taken one after another.
void save_running_games(const Engine& engine, model::Core& core);

}  // namespace tolm::engine
