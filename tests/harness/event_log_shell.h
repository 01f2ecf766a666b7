// The harness's shell: no window, no tray and no desktop, but a shell all the same, so the
// program's paths that need one (the migration gate among them) run as in the program. Each
// event becomes a line {"event":NAME,"payload":VALUE} and each request of the shell a line
// {"shell":NAME,"args":VALUE}, appended to the events file when there is one; every request
// answers as done, and restart and quit only leave their line. Any thread; lines never mix.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/shell_requests.h"

namespace tolm::harness {

class EventLogShell : public testing::RequestShell {
 public:
  // No file: events and requests are dropped.
  explicit EventLogShell(const std::optional<std::filesystem::path>& events_file);

  bool is_open() const { return !file_ || file_->good(); }

  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  // The window ops ask the shell as in the program, so the harness plays a window that is there.
  bool window_exists() override { return true; }

 protected:
  Status request(std::string name, nlohmann::ordered_json args) override;

 private:
  void write_line(const nlohmann::ordered_json& line);

  std::mutex mutex_;
  std::optional<std::ofstream> file_;
};

}  // namespace tolm::harness
