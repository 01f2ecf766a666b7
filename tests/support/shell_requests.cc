#include "support/shell_requests.h"

namespace tolm::testing {

Status RequestShell::open_uri(const std::string& uri) { return request("open_uri", {{"uri", uri}}); }
Status RequestShell::open_path(const std::filesystem::path& path) {
  return request("open_path", {{"path", path.string()}});
}
Status RequestShell::reveal_file(const std::filesystem::path& path) {
  return request("reveal_file", {{"path", path.string()}});
}
Status RequestShell::show_window() { return request("show_window", nlohmann::ordered_json::object()); }
Status RequestShell::restore_window() { return request("restore_window", nlohmann::ordered_json::object()); }
Status RequestShell::hide_window() { return request("hide_window", nlohmann::ordered_json::object()); }
Status RequestShell::minimize_window() { return request("minimize_window", nlohmann::ordered_json::object()); }
Status RequestShell::set_window_background(const std::string& css_colour) {
  return request("set_window_background", {{"colour", css_colour}});
}
Status RequestShell::hide_to_tray() { return request("hide_to_tray", nlohmann::ordered_json::object()); }
void RequestShell::set_close_to_tray(bool on) { (void)request("set_close_to_tray", {{"on", on}}); }
void RequestShell::update_tray(const platform::TrayStatus& status) {
  (void)request(
      "update_tray",
      {{"tooltip", status.tooltip}, {"play", status.play}, {"canPlay", status.can_play}, {"running", status.running}});
}
void RequestShell::notify(const std::string& title, const std::string& body) {
  (void)request("notify", {{"title", title}, {"body", body}});
}
Status RequestShell::restart() { return request("restart", nlohmann::ordered_json::object()); }
void RequestShell::quit(int status) { (void)request("quit", {{"status", status}}); }

}  // namespace tolm::testing
