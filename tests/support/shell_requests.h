// A Shell that hands every request other than emit, by name with its arguments, to one function:
// how the test shells record what the program asks of the desktop. Names and arguments:
// open_uri {uri}, open_path {path}, reveal_file {path}, show_window {}, restore_window {}, hide_window {},
// minimize_window {}, set_window_background {colour}, hide_to_tray {}, set_close_to_tray {on},
// update_tray {tooltip, play, canPlay, running}, notify {title, body}, restart {}, quit {status}.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/shell.h"

namespace tolm::testing {

class RequestShell : public platform::Shell {
 public:
  Status open_uri(const std::string& uri) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal_file(const std::filesystem::path& path) override;
  Status show_window() override;
  Status restore_window() override;
  Status hide_window() override;
  Status minimize_window() override;
  Status set_window_background(const std::string& css_colour) override;
  Status hide_to_tray() override;
  void set_close_to_tray(bool on) override;
  // Answers `tray_host`, recording nothing.
  bool tray_host_present() override { return tray_host; }
  void update_tray(const platform::TrayStatus& status) override;
  void notify(const std::string& title, const std::string& body) override;
  Status restart() override;
  void quit(int status) override;

  // Whether a tray host is present, as a test sets it.
  bool tray_host = true;

 protected:
  // The answer of the request; any thread.
  virtual Status request(std::string name, nlohmann::ordered_json args) = 0;
};

}  // namespace tolm::testing
