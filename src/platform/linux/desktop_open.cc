#include "platform/linux/desktop_open.h"

#include <gio/gio.h>

#include "platform/linux/engine_environment.h"

namespace tolm::platform::desktop {
namespace {

// GIO tells a missing handler as "not supported" (a scheme nothing is registered for) or "not
// found" (a type with no default app); its text for either means nothing to a player.
Status from_error(GError* error) {
  const bool no_handler = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                          g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  std::string text = error->message;
  g_error_free(error);
  if (no_handler) return fail(kNoHandlerText, FailureKind::kNoHandler);
  return fail(std::move(text));
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

}  // namespace

Status open_uri_with_default(const std::string& uri) {
  // The handler is started with this process's environment less the web engine's settings the
  // shell made for itself: a browser is a web engine too.
  GAppLaunchContext* launch = g_app_launch_context_new();
  for (const std::string& name : engine_variables_set()) g_app_launch_context_unsetenv(launch, name.c_str());
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), launch, &error);
  g_object_unref(launch);
  if (!launched) return from_error(error);
  return ok_status();
}

Status open_path_with_default(const std::filesystem::path& path) { return open_uri_with_default(file_uri(path)); }

Status reveal_in_file_manager(const std::filesystem::path& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const std::string uri = file_uri(path);
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return ok_status();
    }
  }
  if (error != nullptr) g_error_free(error);
  return open_path_with_default(path.parent_path());
}

}  // namespace tolm::platform::desktop
