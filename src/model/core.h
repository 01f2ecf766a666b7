// Core: the one managed application state of the process. The setup hook builds it once and
// shares it by reference count (std::shared_ptr<Core>) with the dispatcher, the job threads, the
// threads that watch running games and the window and tray handlers; it lives until the process
// ends. Each of `state`, `operation`, `running` and `pending` has its own lock, and no code holds
// two of them at once: a caller that needs two takes them one after the other.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "model/data_layout.h"
#include "model/guarded.h"
#include "model/operation.h"
#include "model/records.h"
#include "platform/file_system.h"
#include "platform/shell.h"
#include "storage/path_safety.h"

namespace tolm::model {

// One game whose Java process the launcher started and still tracks.
struct GameSession {
  uint32_t pid = 0;
  // A process descriptor for waiting on and signalling exactly this process, or -1 when there is
  // none. The session's exit monitor owns it and closes it when the game has ended; everyone else
  // only reads the number.
  int pidfd = -1;
  // When the process started, by the wall clock: the session's length is counted from here.
  std::chrono::system_clock::time_point start{};
  // When the process started as the system counts it (platform::ProcessSpawner::start_time): with
  // the pid it lets a later start of the launcher find this very process again. None when it
  // could not be read.
  std::optional<uint64_t> process_start{};

  bool operator==(const GameSession&) const = default;
};

// How save_state orders its writes. Each copy of the library is numbered while the lock on the
// state is held, so a higher number is a later library; a write takes `lock` and is skipped when
// a later copy has been written already, so a slow save never puts an older library back.
// `lock` is taken while none of the four locks of Core is held.
struct SaveOrder {
  uint64_t copied = 0;  // the number of the latest copy; only under the lock on Core.state
  std::mutex lock;
  uint64_t written = 0;  // the number of the latest copy written; only under `lock`
};

struct Core {
  // `shell` may be null (no desktop): then nothing is emitted. `files` is never null.
  Core(std::filesystem::path data_dir, Data library, std::shared_ptr<platform::Shell> shell,
       std::shared_ptr<platform::FileSystem> files);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Sends an event to the page through the shell; does nothing without one. Any thread.
  void emit(const std::string& event, const nlohmann::ordered_json& payload) const;

  // The root of every file of the program; never changes.
  const std::filesystem::path data_dir;
  // The names of the files under data_dir.
  DataLayout layout() const { return DataLayout(data_dir); }
  // Links are looked for from the data directory down (a link above it is the user's own).
  const storage::LinkGuard links;
  // Every change to the files of the program goes through it; never null.
  const std::shared_ptr<platform::FileSystem> files;
  const std::shared_ptr<platform::Shell> shell;

  // The library; state.json is its stored form (save_state copies it under this lock and writes
  // the copy after releasing it).
  Guarded<Data> state;
  // The latest operation record stored by emit_operation; absent until the first one.
  Guarded<std::optional<Operation>> operation;
  // Games whose Java process the launcher started and still tracks, by game id.
  Guarded<std::map<std::string, GameSession>> running;
  // In memory only: import reviews under their token, report previews under "report:<id>".
  Guarded<std::map<std::string, nlohmann::json>> pending;

  // A cancel was requested for the current long operation.
  std::atomic<bool> cancel{false};
  // A long operation owns the operation runner: taken and given back only through a BusyLease
  // (busy_lease.h); everyone else only reads it.
  std::atomic<bool> busy{false};

  // Held while a game folder is chosen and made or moved (a rename, a new game, a copy), so that
  // two of them never pick one name. It is taken before, never while holding, any of the four
  // locks above.
  Mutex folder_renames;

  // save_state's own; no other code touches it.
  SaveOrder saves;
};

}  // namespace tolm::model
