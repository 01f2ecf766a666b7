#include "lib/blocking_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tolm::lib {

struct BlockingPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  size_t threads = 0;
  size_t idle = 0;
  size_t max_threads = 0;
  std::chrono::milliseconds idle_limit{0};
  bool stopping = false;
};

namespace {

void work(const std::shared_ptr<BlockingPool::State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    ++state->idle;
    const bool woken =
        state->wake.wait_for(lock, state->idle_limit, [&] { return state->stopping || !state->queue.empty(); });
    --state->idle;
    if (state->stopping || !woken) break;
    std::function<void()> task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --state->threads;
}

}  // namespace

BlockingPool::BlockingPool(size_t max_threads, std::chrono::milliseconds idle_limit)
    : state_(std::make_shared<State>()) {
  state_->max_threads = max_threads == 0 ? 1 : max_threads;
  state_->idle_limit = idle_limit;
}

BlockingPool::~BlockingPool() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->queue.clear();
  state_->wake.notify_all();
}

void BlockingPool::submit(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  // Idle threads take queued tasks first; a new thread comes only for what they cannot cover.
  if (state_->queue.size() > state_->idle && state_->threads < state_->max_threads) {
    ++state_->threads;
    std::thread([state = state_] { work(state); }).detach();
  }
  state_->wake.notify_one();
}

}  // namespace tolm::lib
