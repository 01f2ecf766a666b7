#include "lib/core_router.h"

#include "updates/updates.h"

namespace tolm::lib {

Result<nlohmann::json> CoreRouter::dispatch(const std::string& op, const nlohmann::json& args) {
  return dispatcher_.handle_dispatch(core_, op, args);
}

Result<nlohmann::json> CoreRouter::check_update() { return updates::check_update(services_->updates()); }

Result<nlohmann::json> CoreRouter::install_update() { return updates::install_update(services_->updates(), *core_); }

}  // namespace tolm::lib
