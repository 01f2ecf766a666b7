#include "lib/core_router.h"

#include "updates/updates.h"

namespace tolm::lib {

Result<ReplyValue> CoreRouter::dispatch(const std::string& op, const nlohmann::json& args) {
  return dispatcher_.handle_dispatch(core_, op, args);
}

Result<ReplyValue> CoreRouter::check_update() { return updates::check_update(services_->updates()); }

Result<ReplyValue> CoreRouter::install_update() { return updates::install_update(services_->updates(), *core_); }

}  // namespace tolm::lib
