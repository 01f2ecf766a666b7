/*
 * Puts a minimal tray watcher on D-Bus for tests. The constructor hands the bus name, object path,
 * introspection XML and a static vtable to the bus object, and GDBus then routes method calls and
 * property reads to two free functions. Neither function keeps state, so registering an item is
 * acknowledged but not recorded.
 */
#include "status_notifier_watcher.h"

namespace tolm::testing {
namespace {

constexpr char kName[] = "org.kde.StatusNotifierWatcher";
constexpr char kIntrospection[] = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)XML";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
  // A null value sends an empty reply, which fits both methods since neither declares an out
  // argument. Without it the caller would wait until its call timed out.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                 gpointer) {
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // Of the declared properties only RegisteredStatusNotifierItems gets here. The length of 0 makes
  // an empty string array, so the null pointer is not read.
  return g_variant_new_strv(nullptr, 0);
}

constexpr GDBusInterfaceVTable kVTable = {on_call, on_get, nullptr, {}};

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher()
    : object_(kName, "/StatusNotifierWatcher", kIntrospection, &kVTable, nullptr) {}

}  // namespace tolm::testing
