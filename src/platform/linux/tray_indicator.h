// The tray icon: an Ayatana application indicator with its menu. Such an indicator reports no
// clicks on the icon itself and shows no tooltip, so "Open TOLM" leads the menu and the tooltip's
// first line becomes the indicator's title. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/desktop_app.h"

typedef struct _AppIndicator AppIndicator;

namespace tolm::platform::desktop {

class TrayIndicator {
 public:
  TrayIndicator() = default;
  ~TrayIndicator();
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  // Builds the indicator "tolm" with the menu and the icon `icon_name`, looked up in `icon_folder`
  // (an icon-theme folder; empty: the installed themes only); `on_item` gets the chosen entry's id.
  Status build(const std::vector<TrayEntry>& entries, const std::string& icon_name, const std::string& icon_folder,
               std::function<void(const std::string&)> on_item);
  bool built() const { return indicator_ != nullptr; }
  void show(const TrayView& view);

 private:
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::function<void(const std::string&)> on_item_;
};

// Whether a StatusNotifier host (a tray that shows indicators) is registered with the watcher on
// the session bus; false without a watcher or a bus. Blocks up to a second; any thread.
bool status_notifier_host_present();

}  // namespace tolm::platform::desktop
