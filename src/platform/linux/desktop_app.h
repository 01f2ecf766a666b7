// The GTK desktop: the single-instance application, window "main" with the web view that shows
// the page from the program's own tolm://app origin, the page bridge, the tray indicator and
// notifications. This header is free of GTK; the library behind it (tolm_desktop) is linked only
// by the executables.
//
// The bridge the page sees (top frame of tolm://app only) is window.__TOLM__ with invoke(command,
// args), listen(handler), window.{minimize, toggleMaximize, close, isMaximized, startDragging} and
// dialog.{open, save}; every message carries a token made for each load and is refused without it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reply_text.h"
#include "base/result.h"
#include "platform/shell.h"

namespace tolm::platform::desktop {

// One file of the page: its MIME type and bytes.
struct PageFile {
  std::string mime;
  std::string bytes;
};

// One entry of the tray menu; an empty id is a separator.
struct TrayEntry {
  std::string id;
  std::string text;
  bool enabled = true;
};

// What the tray shows for a TrayStatus.
struct TrayView {
  std::string title;  // the indicator's title (the tooltip's first line)
  std::string play_text;
  bool play_enabled = false;
  bool stop_enabled = false;
};

struct DesktopConfig {
  std::string app_id;  // the single-instance key
  std::string window_title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  std::string background;  // CSS colour
  std::string content_security_policy;
  // Where the web view keeps its local storage and its cache.
  std::string web_data_folder;
  std::string web_cache_folder;
  // An icon-theme folder holding the program's icon (hicolor/scalable/apps/<app_id>.svg), added to
  // the search path of the window's and the tray's icon themes; empty: none shipped.
  std::string icon_folder;
  // The page file for a URL path ("/" is "/index.html"), or nothing for a 404. Main thread.
  std::function<std::optional<PageFile>(std::string_view path)> page_file;
};

// A page command's answer; call it once, from any thread.
using PageReply = std::function<void(Result<ReplyValue>)>;

class DesktopApp;

// What the desktop asks of the program. Every call comes on the main thread.
class DesktopClient {
 public:
  virtual ~DesktopClient() = default;
  // Once, after window "main" is shown and first drawn and before the page loads or any command
  // is served. A failure ends the process: its text goes to standard error, then to a modal
  // error dialog (titled kFailureDialogTitle), and once that is closed the status is 1.
  virtual Status on_started(DesktopApp& app) = 0;
  // The page's invoke(command, args).
  virtual void on_page_command(const std::string& command, const nlohmann::json& args, PageReply reply) = 0;
  // The window's close button, a close from the window manager, or the page's window.close().
  virtual void on_close_request() = 0;
  virtual void on_tray_item(const std::string& id) = 0;
  // The bodies of Shell::hide_to_tray, set_close_to_tray and update_tray.
  virtual Status hide_to_tray() = 0;
  virtual void set_close_to_tray(bool on) = 0;
  virtual TrayView tray_view(const TrayStatus& status) const = 0;
};

// The desktop as a Shell. Calls may come from any thread: window and tray work is carried to the
// main loop (and waited for where a Status is answered); events go through one queue that the main
// loop drains in order.
class DesktopApp : public Shell {
 public:
  // Runs the application until its event loop ends and answers the process's exit status. A second
  // start hands over to the first (which shows its window) and answers 0 without a window. When the
  // display cannot be opened it answers 1 after "TOLM desktop runtime failed: ..." on standard error.
  static int run(const DesktopConfig& config, DesktopClient& client);

  // Builds the tray indicator with this menu; main thread, once.
  virtual Status build_tray(const std::vector<TrayEntry>& entries) = 0;

 protected:
  DesktopApp() = default;
};

}  // namespace tolm::platform::desktop
