#include "engine/session_registry.h"

#include <utility>

namespace tolm::engine {

void SessionRegistry::add(uint32_t pid, std::shared_ptr<platform::Process> process) {
  std::lock_guard lock(mutex_);
  processes_[pid] = std::move(process);
}

std::shared_ptr<platform::Process> SessionRegistry::find(uint32_t pid) const {
  std::lock_guard lock(mutex_);
  const auto found = processes_.find(pid);
  return found == processes_.end() ? nullptr : found->second;
}

void SessionRegistry::remove(uint32_t pid, const platform::Process* process) {
  std::lock_guard lock(mutex_);
  const auto found = processes_.find(pid);
  if (found != processes_.end() && found->second.get() == process) processes_.erase(found);
}

void SessionRegistry::thread_starting() {
  std::lock_guard lock(mutex_);
  ++threads_;
}

void SessionRegistry::thread_ended() {
  std::lock_guard lock(mutex_);
  if (--threads_ == 0) idle_.notify_all();
}

bool SessionRegistry::wait_until_idle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [this] { return threads_ == 0; });
}

}  // namespace tolm::engine
