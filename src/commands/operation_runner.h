// The one-operation rule and the frame of every long operation. A starter takes Core.busy as a
// BusyLease, so that exactly one of any number of concurrent starts wins; the winner's job runs
// on a detached thread of its own and holds the lease until its end, which always comes in one
// order: the final record is stored and emitted, the lease is released, then "state-changed"
// (payload null) is emitted, so a snapshot read in answer to "state-changed" shows the final
// record and a free runner.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "model/busy_lease.h"
#include "model/core.h"

namespace tolm::commands {

// Runs `work` on a new thread that nothing joins. Throws std::system_error when the system
// refuses a thread (the one exception a launcher may raise).
using ThreadLauncher = std::function<void(std::function<void()> work)>;

// The program's launcher: a detached std::thread.
void launch_detached_thread(std::function<void()> work);

// The work of one long operation, run on the job's thread. It records its own phases and success
// record; a failure it returns (or a fault it throws) becomes the operation's final record.
using JobBody = std::function<Status(model::Core& core)>;

// The starter: takes the busy lease and, when the runner is taken already, fails with
// kAnotherOperation having changed nothing. Otherwise clears Core.cancel, records "planning"
// "Preparing operation" for `game_id` (may be empty) and hands the job, with the lease, to
// `launch`; answers {"started": true} without waiting for the job. When `launch` throws, the
// operation record is put back as it was, then the lease is released, "state-changed" is emitted
// and the start fails with kOperationWorkerFailed. Any thread.
Result<nlohmann::json> start_operation(const ThreadLauncher& launch, std::shared_ptr<model::Core> core,
                                       std::string game_id, JobBody body);

// The frame around a body on its job thread, the one place a job's fault is caught: runs it, a
// thrown fault becoming kInternalFailure (its payload discarded). On a failure, stores and emits
// the failure record: id and gameId the job's game id, phase "cancelled" (no error) when
// Core.cancel is set now, else "failed" with the text as error too, progress 0. Then releases the
// lease and emits "state-changed". The lease is released on every path, at the latest when the
// frame returns. Never throws.
void run_job(model::Core& core, model::BusyLease& lease, const std::string& game_id, const JobBody& body) noexcept;

}  // namespace tolm::commands
