// What the sessions of running games share beyond Core: the process of each running game, so
// that stop_game can signal exactly that process while its exit monitor may be ending it, and
// the number of session threads still running, so that a harness or a test can wait for a
// session to have recorded its end. Any thread may call every function.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/process_spawner.h"

namespace tolm::engine {

class SessionRegistry {
 public:
  // Keeps `process` as the process of `pid` until remove(pid, process).
  void add(uint32_t pid, std::shared_ptr<platform::Process> process);
  // The process of `pid`, shared; null when no session holds one.
  std::shared_ptr<platform::Process> find(uint32_t pid) const;
  // Forgets `pid` while it still names `process`.
  void remove(uint32_t pid, const platform::Process* process);

  // A session thread is about to start; each is followed by exactly one thread_ended() as the
  // last thing that thread does with the session's services.
  void thread_starting();
  void thread_ended();
  // Blocks until no session thread runs, at most `timeout`; true when none runs.
  bool wait_until_idle(std::chrono::milliseconds timeout) const;

  // Held while running-games.json is written from a copy of Core.running taken under it, so that
  // the last write holds the latest copy. Taken before, never while holding, the lock of
  // Core.running.
  std::mutex running_games_file;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  std::map<uint32_t, std::shared_ptr<platform::Process>> processes_;
  int threads_ = 0;
};

}  // namespace tolm::engine
