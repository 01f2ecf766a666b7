#include "commands/operation_runner.h"

#include <thread>
#include <utility>

#include "commands/messages.h"
#include "model/progress.h"

namespace tolm::commands {

void launch_detached_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

namespace {

// What a job thread owns. Core comes first, so that it outlives the lease that points into it.
struct StartedJob {
  std::shared_ptr<model::Core> core;
  model::BusyLease lease;
  std::string game_id;
  JobBody body;
};

// The common end of a job, as run_job describes it.
void finish_job(model::Core& core, model::BusyLease& lease, const std::string& game_id, const Status& outcome) {
  if (!outcome.ok()) {
    model::Operation record;
    record.id = game_id;
    record.game_id = game_id;
    record.message = outcome.error();
    if (core.cancel.load()) {
      record.phase = model::Phase::kCancelled;
    } else {
      record.phase = model::Phase::kFailed;
      record.error = outcome.error();
    }
    model::emit_operation(core, std::move(record));
  }
  lease.release();
  core.emit("state-changed", nullptr);
}

}  // namespace

Result<nlohmann::json> start_operation(const ThreadLauncher& launch, std::shared_ptr<model::Core> core,
                                       std::string game_id, JobBody body) {
  std::optional<model::BusyLease> lease = model::BusyLease::take(*core);
  if (!lease) return fail(kAnotherOperation);
  core->cancel.exchange(false);
  const std::optional<model::Operation> previous = core->operation.copy();
  model::report_phase(*core, game_id, model::Phase::kPlanning, "Preparing operation");
  // The starter keeps a hold on the job too, so that when no thread can be made the lease is
  // still here to be released after the record has been put back.
  auto job = std::make_shared<StartedJob>(StartedJob{core, std::move(*lease), std::move(game_id), std::move(body)});
  try {
    launch([job] { run_job(*job->core, job->lease, job->game_id, job->body); });
  } catch (...) {
    // No job runs: a planning record or a held flag left behind would refuse every later start
    // and keep the window from closing. The record goes back first, so that no start that wins
    // the freed runner has its own record overwritten.
    core->operation.with([&](std::optional<model::Operation>& held) { held = previous; });
    job->lease.release();
    core->emit("state-changed", nullptr);
    return fail(kOperationWorkerFailed);
  }
  return nlohmann::json{{"started", true}};
}

void run_job(model::Core& core, model::BusyLease& lease, const std::string& game_id, const JobBody& body) noexcept {
  Status outcome;
  try {
    outcome = body(core);
  } catch (...) {
    outcome = fail(kInternalFailure);
  }
  try {
    finish_job(core, lease, game_id, outcome);
  } catch (...) {
    // Recording the end failed (out of memory): the runner must still be freed.
  }
  lease.release();
}

}  // namespace tolm::commands
