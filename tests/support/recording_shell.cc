#include "support/recording_shell.h"

#include <algorithm>
#include <iterator>

namespace tolm::testing {
namespace {

template <class T, class Named>
std::vector<T> named(const std::vector<T>& all, const std::string& name, Named get) {
  std::vector<T> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const T& item) { return get(item) == name; });
  return out;
}

}  // namespace

void RecordingShell::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{event, payload.dump(), payload});
}

Status RecordingShell::record(std::string name, nlohmann::ordered_json args) {
  std::lock_guard lock(mutex_);
  calls_.push_back(RecordedCall{std::move(name), std::move(args)});
  return ok_status();
}

Status RecordingShell::open_uri(const std::string& uri) { return record("open_uri", {{"uri", uri}}); }
Status RecordingShell::open_path(const std::filesystem::path& path) {
  return record("open_path", {{"path", path.string()}});
}
Status RecordingShell::reveal_file(const std::filesystem::path& path) {
  return record("reveal_file", {{"path", path.string()}});
}
Status RecordingShell::show_window() { return record("show_window", nlohmann::ordered_json::object()); }
Status RecordingShell::hide_window() { return record("hide_window", nlohmann::ordered_json::object()); }
Status RecordingShell::minimize_window() { return record("minimize_window", nlohmann::ordered_json::object()); }
Status RecordingShell::set_window_background(const std::string& css_colour) {
  return record("set_window_background", {{"colour", css_colour}});
}
void RecordingShell::update_tray(const platform::TrayStatus& status) {
  (void)record(
      "update_tray",
      {{"tooltip", status.tooltip}, {"play", status.play}, {"canPlay", status.can_play}, {"running", status.running}});
}
void RecordingShell::notify(const std::string& title, const std::string& body) {
  (void)record("notify", {{"title", title}, {"body", body}});
}
void RecordingShell::restart() { (void)record("restart", nlohmann::ordered_json::object()); }
void RecordingShell::quit(int status) { (void)record("quit", {{"status", status}}); }

std::vector<RecordedEvent> RecordingShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingShell::events_named(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return named(events_, event, [](const RecordedEvent& e) { return e.event; });
}

std::vector<RecordedCall> RecordingShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordedCall> RecordingShell::calls_named(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return named(calls_, name, [](const RecordedCall& c) { return c.name; });
}

void RecordingShell::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  calls_.clear();
}

}  // namespace tolm::testing
