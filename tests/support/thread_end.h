// Tells a test when a thread it does not own has ended: code running on that thread calls
// end_of_this_thread(), and the future it gets becomes ready once the thread's function has
// returned and the thread exits. Pool threads that are never joined can be waited for this way.
#pragma once

#include <future>
#include <optional>

namespace tolm::testing {

namespace thread_end_detail {

class ThreadEnd {
 public:
  ThreadEnd() = default;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd() {
    if (ended_) ended_->set_value();
  }
  std::shared_future<void> watch() {
    if (!ended_) future_ = ended_.emplace().get_future().share();
    return future_;
  }

 private:
  std::optional<std::promise<void>> ended_;
  std::shared_future<void> future_;
};

}  // namespace thread_end_detail

// Ready when the calling thread has ended. Call it on the thread to watch.
inline std::shared_future<void> end_of_this_thread() {
  thread_local thread_end_detail::ThreadEnd end;
  return end.watch();
}

}  // namespace tolm::testing
