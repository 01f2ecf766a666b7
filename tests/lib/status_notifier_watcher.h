// A stand-in for a desktop's tray: a StatusNotifier watcher on the session bus that says a host
// is registered and accepts every item, served on a thread of its own while it lives.
#pragma once

#include <memory>

namespace tolm::testing {

class StatusNotifierWatcher {
 public:
  // Owns the watcher's name once the constructor returns; false from owned() when it could not.
  StatusNotifierWatcher();
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  bool owned() const;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tolm::testing
