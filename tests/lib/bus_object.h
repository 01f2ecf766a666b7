// An object of a test's own on the session bus: one interface at one path, under a well-known name
// the object owns, its calls served on a thread of its own while it lives.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace tolm::testing {

class BusObject {
 public:
  // Serves the first interface of `introspection` at `path` through `vtable`, whose handlers get
  // `user_data`, and owns `name` once the constructor returns; false from owned() when it could not.
  BusObject(const char* name, const char* path, const char* introspection, const GDBusInterfaceVTable* vtable,
            void* user_data);
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  bool owned() const;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tolm::testing
