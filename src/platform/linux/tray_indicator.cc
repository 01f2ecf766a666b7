#include "platform/linux/tray_indicator.h"

#include <libayatana-appindicator/app-indicator.h>

namespace tolm::platform::desktop {

TrayIndicator::~TrayIndicator() {
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) g_object_unref(menu_);
}

Status TrayIndicator::build(const std::vector<TrayEntry>& entries, const std::string& icon_name,
                            const std::string& icon_folder, std::function<void(const std::string&)> on_item) {
  if (indicator_ != nullptr) return fail("The tray icon exists already.");
  on_item_ = std::move(on_item);
  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  for (const TrayEntry& entry : entries) {
    if (entry.id.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    gtk_widget_set_sensitive(item, entry.enabled);
    g_object_set_data_full(G_OBJECT(item), "tolm-id", g_strdup(entry.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self) {
                       const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "tolm-id"));
                       static_cast<TrayIndicator*>(self)->on_item_(id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    items_[entry.id] = item;
  }
  gtk_widget_show_all(menu_);
  // The icon ships beside the program, so the tray host is told where to look for it.
  indicator_ = icon_folder.empty()
                   ? app_indicator_new("tolm", icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                   : app_indicator_new_with_path("tolm", icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 icon_folder.c_str());
  if (indicator_ == nullptr) return fail("The tray icon could not be created.");
  app_indicator_set_title(indicator_, "TOLM");
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return ok_status();
}

void TrayIndicator::show(const TrayView& view) {
  if (indicator_ == nullptr) return;
  app_indicator_set_title(indicator_, view.title.c_str());
  if (const auto play = items_.find("play"); play != items_.end()) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(play->second), view.play_text.c_str());
    gtk_widget_set_sensitive(play->second, view.play_enabled);
  }
  if (const auto stop = items_.find("stop"); stop != items_.end())
    gtk_widget_set_sensitive(stop->second, view.stop_enabled);
}

bool status_notifier_host_present() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return present;
}

}  // namespace tolm::platform::desktop
