#include "commands/operation_runner.h"

#include <thread>
#include <utility>

#include "commands/messages.h"
#include "model/progress.h"

namespace tolm::commands {

void launch_detached_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

std::string internal_failure_message() { return kInternalFailure; }

Result<nlohmann::json> start_operation(const ThreadLauncher& launch, std::shared_ptr<model::Core> core,
                                       std::string game_id, JobBody body) {
  if (core->busy.exchange(true)) return fail(kAnotherOperation);
  core->cancel.exchange(false);
  const std::optional<model::Operation> previous = core->operation.copy();
  model::report_phase(*core, game_id, "planning", "Preparing operation");
  try {
    launch([core, game_id, body = std::move(body)] { run_job(*core, game_id, body); });
  } catch (...) {
    // No job runs: a planning record or a held flag left behind would refuse every later start
    // and keep the window from closing.
    core->operation.with([&](std::optional<model::Operation>& held) { held = previous; });
    core->busy.exchange(false);
    core->emit("state-changed", nullptr);
    return fail(kOperationWorkerFailed);
  }
  return nlohmann::json{{"started", true}};
}

void run_job(model::Core& core, const std::string& game_id, const JobBody& body) noexcept {
  Status outcome;
  try {
    outcome = body(core);
  } catch (...) {
    outcome = fail(internal_failure_message());
  }
  try {
    finish_job(core, game_id, outcome);
  } catch (...) {
    // Recording the end failed (out of memory): the runner must still be freed.
    core.busy.exchange(false);
  }
}

void finish_job(model::Core& core, const std::string& game_id, const Status& outcome) {
  if (!outcome.ok()) {
    model::Operation record;
    record.id = game_id;
    record.game_id = game_id;
    record.message = outcome.error();
    if (core.cancel.load()) {
      record.phase = "cancelled";
    } else {
      record.phase = "failed";
      record.error = outcome.error();
    }
    model::emit_operation(core, std::move(record));
  }
  core.busy.exchange(false);
  core.emit("state-changed", nullptr);
}

}  // namespace tolm::commands
