/*
 * Serves a D-Bus object from a private GLib main loop on its own thread. The constructor blocks
 * until that thread has tried to register the object and take the name, and the thread then stays
 * in its loop. The destructor makes the loop quit, joins the thread and only then frees the loop
 * and its context.
 */
#include "bus_object.h"

#include <future>
#include <thread>

namespace tolm::testing {

struct BusObject::Loop {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  bool owned = false;
  std::thread thread;
};

BusObject::BusObject(const char* name, const char* path, const char* introspection, const GDBusInterfaceVTable* vtable,
                     void* user_data)
    : loop_(std::make_unique<Loop>()) {
  std::promise<bool> ready;
  std::future<bool> owned = ready.get_future();
  Loop* loop = loop_.get();
  loop->thread = std::thread([=, &ready] {
    // GDBus delivers an object's method calls in the context that is the thread default at
    // registration, so this has to come first.
    g_main_context_push_thread_default(loop->context);
    // A connection of its own, whose calls are served on this thread and whose end frees the name.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = address == nullptr
                               ? nullptr
                               : g_dbus_connection_new_for_address_sync(
                                     address,
                                     static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                     nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    bool registered =
        bus != nullptr && node != nullptr &&
        g_dbus_connection_register_object(bus, path, node->interfaces[0], vtable, user_data, nullptr, nullptr) != 0;
    // The name is requested after the object is registered, so a client that sees the name finds
    // the object there.
    if (registered) {
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", name, 4u /* DO_NOT_QUEUE */),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 outcome = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
      }
      registered = outcome == 1;  // PRIMARY_OWNER
    }
    // Releases the constructor, so `ready` and the caller's strings must not be used below. The
    // loop runs even after a failure, which leaves the destructor one path for both cases.
    ready.set_value(registered);
    g_main_loop_run(loop->loop);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(loop->context);
  });
  loop->owned = owned.get();
}

BusObject::~BusObject() {
  // Queued on the context rather than called directly: a quit made before g_main_loop_run starts
  // would be lost and the join would hang.
  g_main_context_invoke(
      loop_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_->loop);
  loop_->thread.join();
  g_main_loop_unref(loop_->loop);
  g_main_context_unref(loop_->context);
}

bool BusObject::owned() const { return loop_->owned; }

}  // namespace tolm::testing
