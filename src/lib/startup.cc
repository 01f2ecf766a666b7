#include "lib/startup.h"

#include <cstdio>
#include <optional>

#include "lib/app_folders.h"
#include "lib/blocking_pool.h"
#include "lib/page_commands.h"
#include "lib/tray.h"

namespace tolm::lib {
namespace {

using platform::desktop::DesktopApp;
using platform::desktop::PageReply;
using platform::desktop::TrayView;

class Launcher final : public platform::desktop::DesktopClient {
 public:
  explicit Launcher(SetupHook setup) : setup_(std::move(setup)), commands_(pool_) {}

  Status on_started(DesktopApp& app) override {
    tray_.emplace(app);
    AppContext context{app, [&app] { return app.build_tray(Tray::menu()); }};
    TOLM_ASSIGN_OR_RETURN(SetupOutcome outcome, setup_(context));
    tray_->set_activity(std::move(outcome.activity));
    commands_.set_router(std::move(outcome.router));
    return ok_status();
  }

  void on_page_command(const std::string& command, const nlohmann::json& args, PageReply reply) override {
    commands_.route_command(command, args, std::move(reply));
  }

  void on_close_request() override {
    if (tray_) tray_->on_close_request();
  }
  void on_tray_item(const std::string& id) override {
    if (tray_) tray_->on_tray_menu_event(id);
  }
  Status hide_to_tray() override { return tray_ ? tray_->hide_to_tray() : ok_status(); }
  void set_close_to_tray(bool on) override {
    if (tray_) tray_->set_close_to_tray(on);
  }
  TrayView tray_view(const platform::TrayStatus& status) const override { return Tray::view(status); }

 private:
  SetupHook setup_;
  BlockingPool pool_;
  PageCommands commands_;
  std::optional<Tray> tray_;
};

}  // namespace

int run(const RunOptions& options) {
  std::string web_data;
  std::string web_cache;
  if (const auto state = local_state_folder(); state.ok()) web_data = (*state / "webview").string();
  if (const auto cache = local_cache_folder(); cache.ok()) web_cache = (*cache / "webview").string();

  const WindowConfig window;
  platform::desktop::DesktopConfig config;
  config.app_id = options.app_id;
  config.window_title = window.title;
  config.width = window.width;
  config.height = window.height;
  config.min_width = window.min_width;
  config.min_height = window.min_height;
  config.background = window.background;
  config.content_security_policy = content_security_policy();
  config.web_data_folder = web_data;
  config.web_cache_folder = web_cache;
  config.page_file = options.page;

  // Pool threads may still be answering a call when the event loop ends; the launcher they
  // reach lives until the process exits, so it is never destroyed.
  auto* launcher = new Launcher(options.setup);
  const int status = DesktopApp::run(config, *launcher);
  std::fflush(nullptr);
  return status;
}

}  // namespace tolm::lib
