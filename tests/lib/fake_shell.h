// A Shell that records what the program asks of the desktop, one line per call, and a settable
// Activity, for the tray and close-rule tests.
#pragma once

#include <string>
#include <vector>

#include "lib/command_router.h"
#include "platform/shell.h"

namespace tolm::lib {

class FakeShell final : public platform::Shell {
 public:
  std::vector<std::string> calls;  // "emit close-blocked \"...\"", "show", "hide", "notify <title>", "quit 0", ...

  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    calls.push_back("emit " + event + " " + payload.dump());
  }
  Status open_uri(const std::string& uri) override { return record("open " + uri); }
  Status open_path(const std::filesystem::path& path) override { return record("open " + path.string()); }
  Status reveal_file(const std::filesystem::path& path) override { return record("reveal " + path.string()); }
  Status show_window() override { return record("show"); }
  Status hide_window() override { return record("hide"); }
  Status minimize_window() override { return record("minimize"); }
  Status set_window_background(const std::string& colour) override { return record("background " + colour); }
  void update_tray(const platform::TrayStatus& status) override { calls.push_back("tray " + status.tooltip); }
  void notify(const std::string& title, const std::string& body) override {
    calls.push_back("notify " + title + " | " + body);
  }
  void restart() override { calls.push_back("restart"); }
  void quit(int status) override { calls.push_back("quit " + std::to_string(status)); }

 private:
  Status record(std::string call) {
    calls.push_back(std::move(call));
    return ok_status();
  }
};

struct FakeActivity final : Activity {
  bool is_busy = false;
  bool is_running = false;
  bool busy() const override { return is_busy; }
  bool game_running() const override { return is_running; }
};

}  // namespace tolm::lib
