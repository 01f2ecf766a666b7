// A Shell for tests: it records every event with its payload's exact text (members in the
// order they were sent) and every other request with its arguments, and answers every request
// as done. Any thread may call it; the readers return copies.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace tolm::testing {

struct RecordedEvent {
  std::string event;
  std::string payload;  // compact JSON text, members in the order sent
  nlohmann::ordered_json value;
};

struct RecordedCall {
  std::string name;             // "open_uri", "show_window", "update_tray", "quit", ...
  nlohmann::ordered_json args;  // the arguments by name; an empty object when there are none
};

class RecordingShell : public platform::Shell {
 public:
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  Status open_uri(const std::string& uri) override;
  Status open_path(const std::filesystem::path& path) override;
  Status reveal_file(const std::filesystem::path& path) override;
  Status show_window() override;
  Status hide_window() override;
  Status minimize_window() override;
  Status set_window_background(const std::string& css_colour) override;
  void update_tray(const platform::TrayStatus& status) override;
  void notify(const std::string& title, const std::string& body) override;
  void restart() override;
  void quit(int status) override;

  std::vector<RecordedEvent> events() const;
  // The events of one name, in the order they were emitted.
  std::vector<RecordedEvent> events_named(const std::string& event) const;
  std::vector<RecordedCall> calls() const;
  std::vector<RecordedCall> calls_named(const std::string& name) const;
  void clear();

 private:
  Status record(std::string name, nlohmann::ordered_json args);

  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
  std::vector<RecordedCall> calls_;
};

}  // namespace tolm::testing
