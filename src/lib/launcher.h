// Launcher: the program as the desktop sees it. Once window "main" is shown it runs the setup
// hook, registers what the hook built (the router of the page's commands, and what the close
// rule reads), and from then on serves the page's commands on the blocking pool and applies the
// close rule and the tray's rules through the Tray state.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/blocking_pool.h"
#include "lib/page_commands.h"
#include "lib/setup_hook.h"
#include "lib/tray.h"
#include "platform/linux/desktop_app.h"

namespace tolm::lib {

class Launcher final : public platform::desktop::DesktopClient {
 public:
  explicit Launcher(SetupHook setup) : setup_(std::move(setup)), commands_(pool_) {}

  // Main thread, as the desktop calls them. `app` outlives the launcher.
  Status on_started(platform::desktop::DesktopApp& app) override;
  void on_page_command(const std::string& command, const nlohmann::json& args,
                       platform::desktop::PageReply reply) override;
  void on_close_request() override;
  void on_tray_item(const std::string& id) override;
  Status hide_to_tray() override;
  void set_close_to_tray(bool on) override;
  platform::desktop::TrayView tray_view(const platform::TrayStatus& status) const override;

 private:
  SetupHook setup_;
  BlockingPool pool_;
  PageCommands commands_;
  std::optional<Tray> tray_;
};

}  // namespace tolm::lib
