// Core: the one managed application state of the process. The setup hook builds it once and
// shares it by reference count (std::shared_ptr<Core>) with the dispatcher, the job threads, the
// threads that watch running games and the window and tray handlers; it lives until the process
// ends. Each of `state`, `operation`, `running` and `pending` has its own lock, and no code holds
// two of them at once: a caller that needs two takes them one after the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/guarded.h"
#include "model/operation.h"
#include "model/records.h"
#include "platform/shell.h"

namespace tolm::model {

struct Core {
  // `shell` may be null (no desktop): then nothing is emitted.
  Core(std::filesystem::path data_dir, Data library, std::shared_ptr<platform::Shell> shell);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Sends an event to the page through the shell; does nothing without one. Any thread.
  void emit(const std::string& event, const nlohmann::ordered_json& payload) const;

  // The root of every file of the program; never changes.
  const std::filesystem::path data_dir;
  const std::shared_ptr<platform::Shell> shell;

  // The library; state.json is its stored form (save_state writes it under this lock).
  Guarded<Data> state;
  // The latest operation record stored by emit_operation; absent until the first one.
  Guarded<std::optional<Operation>> operation;
  // Games whose Java process the launcher started and still tracks: game id -> process id.
  Guarded<std::map<std::string, uint32_t>> running;
  // In memory only: import reviews under their token, report previews under "report:<id>".
  Guarded<std::map<std::string, nlohmann::json>> pending;

  // A cancel was requested for the current long operation.
  std::atomic<bool> cancel{false};
  // A long operation owns the operation runner; taken by an atomic exchange.
  std::atomic<bool> busy{false};

  // Held by a game-folder rename for its whole run, so that two renames never interleave. It is
  // taken before, never while holding, any of the four locks above.
  std::mutex folder_renames;
};

}  // namespace tolm::model
