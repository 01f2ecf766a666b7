// A counter guarded by a Mutex, written as the program's code uses the annotations: clang's
// thread-safety analysis must accept it as it stands, and refuse it with one fault added
// (-DFAULT=N, N from 1 to 5; see check-thread-annotations).
#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace {

class Counter {
 public:
  void add() TOLM_EXCLUDES(mutex_) {
    const tolm::MutexLock lock(mutex_);
    bump();
  }
  int read() TOLM_EXCLUDES(mutex_) {
    const tolm::MutexLock lock(mutex_);
    return count_;
  }
#if FAULT == 1
  int read_unlocked() { return count_; }
#elif FAULT == 2
  void reset_unlocked() { count_ = 0; }
#elif FAULT == 3
  void add_unlocked() { bump(); }
#elif FAULT == 4
  void add_while_held() {
    const tolm::MutexLock lock(mutex_);
    add();
  }
#elif FAULT == 5
  void lock_and_leave() { mutex_.lock(); }
#endif

 private:
  void bump() TOLM_REQUIRES(mutex_) { ++count_; }

  tolm::Mutex mutex_;
  int count_ TOLM_GUARDED_BY(mutex_) = 0;
};

}  // namespace

int main() {
  Counter counter;
  counter.add();
  return counter.read() == 1 ? 0 : 1;
}
