// A starter of game-session threads that counts them, so a test or benchmark can wait until a
// launched game's end has been recorded. Header-only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/engine.h"

namespace tolm::testing {

class SessionThreads {
 public:
  engine::SessionThreadStarter starter() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard lock(mutex_);
        ++running_;
      }
      std::thread([this, work = std::move(work)] {
        work();
        std::lock_guard lock(mutex_);
        --running_;
        done_.notify_all();
      }).detach();
    };
  }

  // Waits until every session thread has ended, at most `deadline`; false when it passed.
  bool wait_until_done(std::chrono::milliseconds deadline = std::chrono::minutes(2)) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, deadline, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int running_ = 0;
};

}  // namespace tolm::testing
