#include "lib/command_router.h"

namespace tolm::lib {

using nlohmann::json;

Result<json> dispatch_blocking_task(CommandRouter& router, const std::string& op, json args) {
  if (args.is_null()) args = json::object();
  try {
    return router.dispatch(op, args);
  } catch (...) {
    return fail(kWorkerFailed);
  }
}

}  // namespace tolm::lib
