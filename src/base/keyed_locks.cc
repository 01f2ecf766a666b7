#include "base/keyed_locks.h"

namespace tolm {

KeyedLocks::Held KeyedLocks::lock(std::string_view key) {
  Entries::iterator entry;
  {
    const MutexLock guard(mutex_);
    entry = entries_.find(key);
    if (entry == entries_.end()) entry = entries_.emplace(std::string(key), std::make_unique<Entry>()).first;
    ++entry->second->users;
  }
  // Map iterators stay valid while other names come and go, and this one is not erased while
  // its user count is above zero.
  entry->second->mutex.lock();
  return Held(this, entry);
}

void KeyedLocks::release(Entries::iterator entry) {
  entry->second->mutex.unlock();
  const MutexLock guard(mutex_);
  if (--entry->second->users == 0) entries_.erase(entry);
}

size_t KeyedLocks::size() const {
  const MutexLock guard(mutex_);
  return entries_.size();
}

size_t KeyedLocks::users(std::string_view key) const {
  const MutexLock guard(mutex_);
  const auto found = entries_.find(key);
  return found == entries_.end() ? 0 : found->second->users;
}

}  // namespace tolm
