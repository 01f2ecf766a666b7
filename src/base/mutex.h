// A mutex that clang's thread-safety analysis can follow: std::mutex and std::lock_guard carry no
// annotations in libstdc++, so members guarded by one cannot be checked. Mutex is a std::mutex
// marked as a lock, and MutexLock holds one for its own lifetime. Any thread.
#pragma once

#include <mutex>

#include "base/thread_annotations.h"

namespace tolm {

class TOLM_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until no other thread holds it, then holds it. Not reentrant.
  void lock() TOLM_ACQUIRE() { mutex_.lock(); }
  // Requires the calling thread to hold it.
  void unlock() TOLM_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` from its construction to its end.
class TOLM_SCOPED_CAPABILITY [[nodiscard]] MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TOLM_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() TOLM_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tolm
