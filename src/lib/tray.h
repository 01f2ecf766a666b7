// Tray: the managed tray state (the close-to-tray flag and the one-time hide notice) and the rules
// of the tray menu, hiding to the tray, the tray's Quit and the window-close rule. It acts on the
// desktop only through the Shell, so it runs the same against a recording fake.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/platform_texts.h"
#include "base/result.h"
#include "lib/close_rule.h"
#include "platform/linux/desktop_app.h"
#include "platform/shell.h"

namespace tolm::lib {

inline constexpr char kCloseBlocked[] =
    "Finish or cancel the current operation and stop Minecraft before closing TOLM.";
inline constexpr char kQuitBlocked[] = "Stop Minecraft and wait for downloads to finish before quitting TOLM.";
inline constexpr char kHideNoticeTitle[] = "TOLM is still running";
inline constexpr const char* kHideNoticeBody = platform_texts::text(platform_texts::kHiddenToTray);
// The notice when no tray shows the icon (stock GNOME): the window was minimised instead.
inline constexpr char kMinimizedNoticeBody[] =
    "There's no system tray on this desktop, so it's minimized instead. Open it again from the taskbar or the "
    "app overview.";

class Tray {
 public:
  // `shell` outlives the tray. Until set_activity, nothing counts as running.
  explicit Tray(platform::Shell& shell) : shell_(shell) {}

  // The menu at start, in order: open, play, stop (disabled), the five pages, quit, with separators.
  static std::vector<platform::desktop::TrayEntry> menu();
  // The tooltip is cut to 127 characters; its first line titles the indicator. Play is enabled
  // exactly when it can play and nothing runs, Stop exactly when a game runs.
  static platform::desktop::TrayView view(const platform::TrayStatus& status);

  void set_activity(std::shared_ptr<const Activity> activity);
  void set_close_to_tray(bool on) { close_to_tray_.store(on); }

  // The close rule: hide to the tray, or refuse with "close-blocked", or quit with status 0.
  void on_close_request();
  // A chosen menu item: "open" shows the window, "quit" is quit_from_tray, "play" and "stop" go to
  // the page as "tray-action", any other id shows the window and goes as "tray-navigate".
  void on_tray_menu_event(const std::string& id);
  // Hides the window, or minimises it when no tray host would show the icon; the run's first
  // hide also shows the notice that says which. Window and notification failures are ignored.
  Status hide_to_tray();
  void quit_from_tray();

 private:
  std::shared_ptr<const Activity> activity() const;
  bool busy() const;
  bool game_running() const;

  platform::Shell& shell_;
  mutable std::mutex activity_mutex_;
  std::shared_ptr<const Activity> activity_;
  std::atomic<bool> close_to_tray_{false};
  std::atomic<bool> hide_notice_shown_{false};
};

}  // namespace tolm::lib
