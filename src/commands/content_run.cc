#include "commands/content_run.h"

#include "commands/arguments.h"
#include "commands/messages.h"
#include "model/busy_lease.h"
#include "model/progress.h"

namespace tolm::commands {

Result<nlohmann::json> run_content_operation(model::Core& core, const nlohmann::json& args,
                                             const std::function<Result<nlohmann::json>()>& body) {
  std::optional<model::BusyLease> lease = model::BusyLease::take(core);
  if (!lease) return fail(kAnotherOperation);
  core.cancel.exchange(false);
  Result<nlohmann::json> result = fail(kInternalFailure);
  try {
    result = body();
  } catch (...) {
    result = fail(kInternalFailure);
  }
  if (!result.ok()) {
    if (const std::optional<std::string> game_id = json_as_str(args)) {
      model::report_phase(core, *game_id, model::Phase::kFailed, result.error());
    }
  }
  lease->release();
  core.emit("state-changed", nullptr);
  return result;
}

}  // namespace tolm::commands
