/*
 * Tests start_operation, which claims the Core's single busy flag, records a planning operation
 * and hands the job to a launcher. When the job ends, a failure is recorded, busy is cleared and
 * "state-changed" is sent, in that order. The launcher is a parameter: run_inline finishes the job
 * before the call returns, launch_thread runs it on a detached thread, and one test passes a
 * launcher that throws. Results are read from the reply, the Core's operation, busy and cancel,
 * and the events the shell has seen.
 */
#include "commands/operation_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/uuid.h"
#include "commands/dispatch_fixture.h"
#include "commands/messages.h"
#include "model/progress.h"

namespace tolm::commands {
namespace {
constexpr const char* kCancelled = "Cancelled. Verified files are kept for the next attempt.";
constexpr const char* kRunnerBusy = "Another operation is in progress. Wait or cancel it first.";
constexpr const char* kRunnerInternalFailure =
    "An internal operation failed. Your files were retained; report this problem.";
using nlohmann::json;
using testing::kGameId;

void launch_thread(std::function<void()> work) { launch_detached_thread(std::move(work)); }

// Waits (at most ten seconds) until the shell has seen `count` "state-changed" events.
bool wait_for_end(const BusyProbeShell& shell, size_t count = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // "state-changed" comes after busy is cleared, so once it is seen a test can read busy and the
  // last record without racing the job.
  while (shell.events_named("state-changed").size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string reply_text(const Result<json>& reply) { return reply.ok() ? reply->dump() : reply.error(); }

TEST_F(DispatchTest, OfManyConcurrentStartsExactlyOneWins) {
  constexpr int kStarts = 24;
  std::promise<void> release;
  // Shared, because the job of each start holds its own copy; a plain future could be neither
  // copied nor waited on by several.
  std::shared_future<void> released = release.get_future().share();
  // Holds the threads until all 24 exist, so that their starts really compete.
  std::latch ready(kStarts);
  std::vector<std::string> game_ids(kStarts);
  std::vector<std::string> replies(kStarts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStarts; ++i) {
    game_ids[i] = new_uuid_v4();
    // i is captured by value because the loop goes on changing it; each thread writes only its own
    // slot of replies.
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      replies[i] = reply_text(start_operation(launch_thread, core, game_ids[i], [released](model::Core&) {
        released.wait();
        return ok_status();
      }));
    });
  }
  // This joins the callers, not the job. The winner's job still waits on released in its own
  // thread, which keeps the planning record and busy in place for the checks below.
  for (std::thread& thread : threads) thread.join();

  int winner = -1;
  for (int i = 0; i < kStarts; ++i) {
    if (replies[i] == R"({"started":true})") {
      EXPECT_EQ(winner, -1) << "two starts won";
      winner = i;
    } else {
      EXPECT_EQ(replies[i], kRunnerBusy);
    }
  }
  ASSERT_NE(winner, -1);
  const model::Operation planning = *core->operation.copy();
  EXPECT_EQ(planning.phase, model::Phase::kPlanning);
  EXPECT_EQ(planning.message, "Preparing operation");
  EXPECT_EQ(planning.game_id, game_ids[winner]);
  EXPECT_TRUE(core->busy.load());

  release.set_value();
  ASSERT_TRUE(wait_for_end(*shell));
  EXPECT_FALSE(core->busy.load());
  // The one event is the planning record: the job succeeds without reporting a phase, and a
  // refused start records nothing.
  EXPECT_EQ(shell->events_named("operation").size(), 1u) << "only the winner records";
}

TEST_F(DispatchTest, AJobEndsWithItsRecordThenAFreeRunnerThenStateChanged) {
  ASSERT_EQ(
      reply_text(start_operation(run_inline, core, kGameId, [](model::Core&) { return Status(fail("Disk full.")); })),
      R"({"started":true})");
  // Each pair is an event and whether busy was set when it was sent: planning and failed while the
  // runner is held, state-changed once it is free. A listener that starts the next job on
  // state-changed is therefore not refused.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"operation", true}, {"operation", true}, {"state-changed", false}};
  EXPECT_EQ(shell->busy_at(), expected);
  EXPECT_EQ(shell->events().back().payload, "null");
  EXPECT_EQ(
      shell->events_named("operation").back().payload,
      R"({"id":")" + std::string(kGameId) + R"(","gameId":")" + kGameId +
          R"(","phase":"failed","message":"Disk full.","done":0,"total":0,"files":0,"speed":0,"error":"Disk full."})");
}

TEST_F(DispatchTest, AFailureWhileACancelIsRequestedEndsCancelled) {
  ASSERT_TRUE(start_operation(run_inline, core, "", [](model::Core& c) {
                // Set inside the job, because a winning start clears the flag. With it set, the
                // failure ends as "cancelled" and error stays null.
                c.cancel = true;
                return Status(fail(kCancelled));
              }).ok());
  EXPECT_EQ(shell->events_named("operation").back().payload,
            R"({"id":"","gameId":"","phase":"cancelled","message":")" + std::string(kCancelled) +
                R"(","done":0,"total":0,"files":0,"speed":0,"error":null})");
  EXPECT_FALSE(core->busy.load());
}

TEST_F(DispatchTest, AJobThatSucceedsKeepsItsOwnLastRecord) {
  ASSERT_TRUE(start_operation(run_inline, core, kGameId, [](model::Core& c) {
                c.cancel = true;  // a late cancel does not turn a success into a failure
                model::report_phase(c, kGameId, model::Phase::kReady, "Backup saved.");
                return ok_status();
              }).ok());
  EXPECT_EQ(core->operation.copy()->phase, model::Phase::kReady);
  EXPECT_EQ(core->operation.copy()->message, "Backup saved.");
  EXPECT_EQ(shell->events().back().event, "state-changed");
}

TEST_F(DispatchTest, AThrownFaultIsReportedAndStillFreesTheRunner) {
  // The second body throws an int, which a handler for std::exception alone would miss.
  const std::vector<JobBody> faulty = {
      [](model::Core&) -> Status { throw std::runtime_error("index out of range"); },
      [](model::Core&) -> Status { throw 42; },
  };
  for (const JobBody& body : faulty) {
    ASSERT_TRUE(start_operation(launch_thread, core, kGameId, body).ok());
    ASSERT_TRUE(wait_for_end(*shell));
    // Without this, the second round's wait would return at once on the first round's event.
    shell->clear();
    const model::Operation record = *core->operation.copy();
    EXPECT_EQ(record.phase, model::Phase::kFailed);
    // The text of the exception does not reach the record.
    EXPECT_EQ(record.message, kRunnerInternalFailure);
    EXPECT_EQ(record.error, kRunnerInternalFailure);
    EXPECT_FALSE(core->busy.load());
  }
  EXPECT_TRUE(start_operation(run_inline, core, kGameId, [](model::Core&) { return ok_status(); }).ok());
}

TEST_F(DispatchTest, AThreadThatCannotBeMadeUndoesTheStart) {
  const ThreadLauncher refusing = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  model::Operation ready;
  ready.id = "x";
  ready.phase = model::Phase::kReady;
  // With no earlier operation and with a finished one, to show that the undo puts back what was
  // there instead of just clearing it.
  const std::optional<model::Operation> before_each[] = {std::nullopt, ready};
  for (const std::optional<model::Operation>& before : before_each) {
    core->operation.with([&](std::optional<model::Operation>& held) { held = before; });
    bool ran = false;
    const Result<json> reply = start_operation(refusing, core, kGameId, [&](model::Core&) {
      ran = true;
      return ok_status();
    });
    EXPECT_EQ(reply_text(reply), "Operation worker failed.");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(core->busy.load());
    EXPECT_EQ(core->operation.copy(), before);
    EXPECT_EQ(shell->events().back().event, "state-changed");
  }
  EXPECT_TRUE(start_operation(run_inline, core, kGameId, [](model::Core&) { return ok_status(); }).ok());
}

TEST_F(DispatchTest, OnlyAWinningStartClearsTheCancelFlag) {
  // Set by hand to stand for a running job, so the start below is refused.
  core->busy = true;
  core->cancel = true;
  EXPECT_EQ(reply_text(start_operation(run_inline, core, "", [](model::Core&) { return ok_status(); })), kRunnerBusy);
  EXPECT_TRUE(core->cancel.load()) << "a cancel meant for the running job was lost";

  core->busy = false;
  // Begins as true, so the check fails if the body never runs as well as if the flag, still set
  // from above, is not cleared before the job.
  bool cancel_seen = true;
  ASSERT_TRUE(start_operation(run_inline, core, "", [&](model::Core& c) {
                cancel_seen = c.cancel.load();
                return ok_status();
              }).ok());
  EXPECT_FALSE(cancel_seen);
}

}  // namespace
}  // namespace tolm::commands
