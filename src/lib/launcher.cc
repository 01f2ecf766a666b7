#include "lib/launcher.h"

#include <memory>

namespace tolm::lib {

using platform::desktop::DesktopApp;

Status Launcher::on_started(DesktopApp& app) {
  tray_.emplace(app);
  // The desktop lives until the process ends, so Core shares it without owning it.
  AppContext context{std::shared_ptr<platform::Shell>(std::shared_ptr<void>(), &app),
                     [&app] { return app.build_tray(Tray::menu()); }};
  TOLM_ASSIGN_OR_RETURN(SetupOutcome outcome, setup_(context));
  tray_->set_activity(std::move(outcome.activity));
  commands_.set_router(std::move(outcome.router));
  return ok_status();
}

void Launcher::on_page_command(const std::string& command, const nlohmann::json& args,
                               platform::desktop::PageReply reply) {
  commands_.route_command(command, args, std::move(reply));
}

void Launcher::on_close_request() {
  if (tray_) tray_->on_close_request();
}

void Launcher::on_tray_item(const std::string& id) {
  if (tray_) tray_->on_tray_menu_event(id);
}

Status Launcher::hide_to_tray() { return tray_ ? tray_->hide_to_tray() : ok_status(); }

void Launcher::set_close_to_tray(bool on) {
  if (tray_) tray_->set_close_to_tray(on);
}

platform::desktop::TrayView Launcher::tray_view(const platform::TrayStatus& status) const { return Tray::view(status); }

}  // namespace tolm::lib
