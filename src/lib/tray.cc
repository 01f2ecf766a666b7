#include "lib/tray.h"

#include "base/utf8.h"

namespace tolm::lib {

using platform::desktop::TrayEntry;
using platform::desktop::TrayView;

std::vector<TrayEntry> Tray::menu() {
  return {
      {"open", "Open TOLM", true},
      {"", "", true},
      {"play", "Play", true},
      {"stop", "Stop Minecraft", false},
      {"", "", true},
      {"library", "Library", true},
      {"discover", "Discover mods", true},
      {"servers", "Servers", true},
      {"skins", "Skins", true},
      {"settings", "Settings", true},
      {"", "", true},
      {"quit", "Quit TOLM", true},
  };
}

TrayView Tray::view(const platform::TrayStatus& status) {
  TrayView view;
  const std::string tooltip(first_scalars(status.tooltip, 127));
  view.title = tooltip.substr(0, tooltip.find('\n'));
  view.play_text = status.play;
  view.play_enabled = status.can_play && !status.running;
  view.stop_enabled = status.running;
  return view;
}

void Tray::set_activity(std::shared_ptr<const Activity> activity) {
  std::lock_guard lock(activity_mutex_);
  activity_ = std::move(activity);
}

std::shared_ptr<const Activity> Tray::activity() const {
  std::lock_guard lock(activity_mutex_);
  return activity_;
}

bool Tray::busy() const {
  const auto now = activity();
  return now && now->busy();
}

bool Tray::game_running() const {
  const auto now = activity();
  return now && now->game_running();
}

void Tray::on_close_request() {
  switch (decide_close(close_to_tray_.load(), busy(), game_running())) {
    case CloseAction::kHideToTray:
      (void)hide_to_tray();
      return;
    case CloseAction::kRefuse:
      shell_.emit("close-blocked", kCloseBlocked);
      return;
    case CloseAction::kClose:
      shell_.quit(0);
      return;
  }
}

void Tray::on_tray_menu_event(const std::string& id) {
  if (id == "open") {
    (void)shell_.show_window();
  } else if (id == "quit") {
    quit_from_tray();
  } else if (id == "play" || id == "stop") {
    shell_.emit("tray-action", id);
  } else {
    (void)shell_.show_window();
    shell_.emit("tray-navigate", id);
  }
}

Status Tray::hide_to_tray() {
  const bool tray = shell_.tray_host_present();
  (void)(tray ? shell_.hide_window() : shell_.minimize_window());
  if (!hide_notice_shown_.exchange(true))
    shell_.notify(kHideNoticeTitle, tray ? kHideNoticeBody : kMinimizedNoticeBody);
  return ok_status();
}

void Tray::quit_from_tray() {
  if (may_quit(busy(), game_running())) {
    shell_.quit(0);
    return;
  }
  (void)shell_.show_window();
  shell_.emit("close-blocked", kQuitBlocked);
}

}  // namespace tolm::lib
