// The desktop shell as the rest of the program sees it: events to the page, the system's opener,
// the launcher window, the tray and notifications, and the application's restart and exit.
// The GTK shell implements it for the program; tests use a recording fake; a Core without a
// shell (no desktop) emits nothing and its window operations answer as having no desktop.
//
// Every call may come from any thread. Events are delivered to the page in the order emit()
// was called, whichever threads called it.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"

namespace tolm::platform {

// What the tray shows that changes with the library and the current operation.
struct TrayStatus {
  std::string tooltip;
  std::string play;  // the Play item's text
  bool can_play = false;
  bool running = false;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Sends one native event ("operation", "state-changed", ...) with its payload to the page.
  // The payload keeps its members in the order given: a typed record (the "operation" payload)
  // in declared order, a general nlohmann::json value (converted implicitly) in byte order. Never
  // fails: text that is not UTF-8 goes with U+FFFD in place of its bad bytes, and an event the
  // page is not there to take is dropped (it reads the state again with its next snapshot).
  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;

  // Opens a link (https:, mailto:, spotify:) or a path with the system's default handler.
  // Fails with kind kNoHandler when the system has no handler for it, else with the opener's own
  // text.
  virtual Status open_uri(const std::string& uri) = 0;
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Shows a file selected in the file manager, else opens its folder.
  virtual Status reveal_file(const std::filesystem::path& path) = 0;

  // Whether the launcher window "main" exists (it may have been destroyed). A shell that cannot
  // tell answers true, and its window calls then fail as below.
  virtual bool window_exists() { return true; }
  // The launcher window "main". Each call fails with "No desktop window" when there is none.
  virtual Status show_window() = 0;     // shown, unminimised and focused
  virtual Status restore_window() = 0;  // shown and unminimised; the focus stays where it is
  virtual Status hide_window() = 0;
  virtual Status minimize_window() = 0;
  virtual Status set_window_background(const std::string& css_colour) = 0;
  // Hides the window to the tray; the desktop shell adds the notice shown on a run's first
  // hide. A shell without a tray only hides the window.
  virtual Status hide_to_tray() { return hide_window(); }
  // Whether closing the window hides it to the tray instead (in memory only). A shell without a
  // tray ignores it.
  virtual void set_close_to_tray(bool /*on*/) {}

  // Whether a tray shows the program's icon now: a StatusNotifier host is on the session bus.
  // Without one a hidden window could not be found again. A shell without a tray answers false.
  virtual bool tray_host_present() = 0;
  virtual void update_tray(const TrayStatus& status) = 0;
  virtual void notify(const std::string& title, const std::string& body) = 0;

  // Starts the program again and asks this process to end. Fails, changing nothing, with the
  // text of what kept the new process from starting (the system's text).
  virtual Status restart() = 0;
  // Ends the event loop; the process exits with `status`.
  virtual void quit(int status) = 0;
};

}  // namespace tolm::platform
