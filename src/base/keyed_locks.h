// Mutual exclusion by name: callers that work on the same named thing (one game version's
// metadata files, one asset index, one account) take turns, while different names go on at
// once. A name's entry lives only while someone holds or waits for it. Any thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace tolm {

class KeyedLocks {
  struct Entry {
    // Held from lock() to the end of its Held, across calls, which the thread-safety analysis
    // cannot follow: a plain std::mutex.
    std::mutex mutex;
    size_t users = 0;  // the holder and the waiters; only under KeyedLocks::mutex_
  };
  using Entries = std::map<std::string, std::unique_ptr<Entry>, std::less<>>;

 public:
  // Holds its name until destroyed.
  class [[nodiscard]] Held {
   public:
    Held(Held&& other) noexcept : owner_(other.owner_), entry_(other.entry_) { other.owner_ = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (owner_ != nullptr) owner_->release(entry_);
    }

   private:
    friend class KeyedLocks;
    Held(KeyedLocks* owner, Entries::iterator entry) : owner_(owner), entry_(entry) {}
    KeyedLocks* owner_;
    Entries::iterator entry_;
  };

  KeyedLocks() = default;
  KeyedLocks(const KeyedLocks&) = delete;
  KeyedLocks& operator=(const KeyedLocks&) = delete;

  // Blocks until no one else holds `key`, then holds it.
  Held lock(std::string_view key) TOLM_EXCLUDES(mutex_);

  // How many names are held or waited for now.
  size_t size() const TOLM_EXCLUDES(mutex_);
  // How many callers hold or wait for `key` now.
  size_t users(std::string_view key) const TOLM_EXCLUDES(mutex_);

 private:
  void release(Entries::iterator entry) TOLM_EXCLUDES(mutex_);

  mutable Mutex mutex_;
  Entries entries_ TOLM_GUARDED_BY(mutex_);
};

}  // namespace tolm
