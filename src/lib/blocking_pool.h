// The pool that runs the page's commands off the main loop. It grows a thread whenever every
// thread is busy (a content install holds its call for minutes, so a fixed pool could starve the
// quick calls behind it) and lets a thread go after it has idled for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tolm::lib {

class BlockingPool {
 public:
  explicit BlockingPool(size_t max_threads = 64, std::chrono::milliseconds idle_limit = std::chrono::seconds(10));
  // Tasks still queued are dropped; running ones finish on their own threads, which are never
  // joined (the process may end while a call is still running).
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Runs `task` on a pool thread; tasks start in the order submitted. Any thread. A task must
  // not throw.
  void submit(std::function<void()> task);

  struct State;  // shared with the pool's threads, which may outlive the pool

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolm::lib
