#include "file_manager.h"

namespace tolm::testing {
namespace {

constexpr char kIntrospection[] = R"XML(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)XML";

}  // namespace

FileManager::FileManager()
    : object_(
          "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", kIntrospection,
          [] {
            static const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};
            return &kVTable;
          }(),
          this) {}

void FileManager::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  if (g_strcmp0(method, "ShowItems") == 0) {
    auto* manager = static_cast<FileManager*>(self);
    GVariantIter* uris = nullptr;
    const gchar* uri = nullptr;
    g_variant_get(parameters, "(ass)", &uris, nullptr);
    std::lock_guard lock(manager->mutex_);
    while (g_variant_iter_loop(uris, "&s", &uri)) manager->shown_.emplace_back(uri);
    g_variant_iter_free(uris);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

std::vector<std::string> FileManager::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace tolm::testing
