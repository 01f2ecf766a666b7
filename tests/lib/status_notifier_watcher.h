// A stand-in for a desktop's tray: a StatusNotifier watcher on the session bus that says a host
// is registered and accepts every item, served on a thread of its own while it lives.
#pragma once

#include "bus_object.h"

namespace tolm::testing {

class StatusNotifierWatcher {
 public:
  // Owns the watcher's name once the constructor returns; false from owned() when it could not.
  StatusNotifierWatcher();

  bool owned() const { return object_.owned(); }

 private:
  BusObject object_;
};

}  // namespace tolm::testing
