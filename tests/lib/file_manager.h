// A stand-in for a desktop's file manager: org.freedesktop.FileManager1 on the session bus, which
// shows nothing and records the URIs that each ShowItems call asks it to show.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "bus_object.h"

namespace tolm::testing {

class FileManager {
 public:
  // Owns the file manager's name once the constructor returns; false from owned() when it could not.
  FileManager();

  bool owned() const { return object_.owned(); }
  // Every URI that ShowItems was asked to show so far, in order.
  std::vector<std::string> shown() const;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
  BusObject object_;  // last: its thread may call on_call until it is gone
};

}  // namespace tolm::testing
