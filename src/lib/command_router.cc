#include "lib/command_router.h"

#include "lib/shell_config.h"

namespace tolm::lib {

using nlohmann::json;

Result<json> PendingRouter::dispatch(const std::string& op, const json& /*args*/) {
  if (op != "snapshot") return fail(kNotAvailable);
  const json preferences = {{"reducedMotion", false}, {"setupDone", false}, {"snapshots", false}};
  return json{
      {"capabilities", json::object()},
      {"configuration", {{"discord", false}, {"microsoft", false}, {"updates", false}}},
      {"data",
       {{"accounts", json::array()},
        {"games", json::array()},
        {"preferences", preferences},
        {"schema", 1},
        {"selectedAccount", nullptr},
        {"selectedGame", nullptr}}},
      {"freeDisk", 0},
      {"operation", nullptr},
      {"ramMB", 0},
      {"root", ""},
      {"running", json::object()},
      {"version", kVersion},
  };
}

Result<json> PendingRouter::check_update() { return fail(kNotAvailable); }
Result<json> PendingRouter::install_update() { return fail(kNotAvailable); }

Result<json> dispatch_blocking_task(CommandRouter& router, const std::string& op, json args) {
  if (args.is_null()) args = json::object();
  try {
    return router.dispatch(op, args);
  } catch (...) {
    return fail(kWorkerFailed);
  }
}

}  // namespace tolm::lib
