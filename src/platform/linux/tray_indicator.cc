#include "platform/linux/tray_indicator.h"

#include <libayatana-appindicator/app-indicator.h>

namespace tolm::platform::desktop {

TrayIndicator::~TrayIndicator() {
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (menu_ != nullptr) g_object_unref(menu_);
}

Status TrayIndicator::build(const std::vector<TrayEntry>& entries, std::function<void(const std::string&)> on_item) {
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
  // The program has no installed icon of its own; the themed name is the one a package installs.
  indicator_ = app_indicator_new("tolm", "app.tolm.launcher", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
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

}  // namespace tolm::platform::desktop
