#include "lib/page_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/thread_end.h"

namespace tolm::lib {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Answers every op with what it received; "throw" throws, "hold" waits until released.
class EchoRouter final : public CommandRouter {
 public:
  Result<ReplyValue> dispatch(const std::string& op, const json& args) override {
    if (op == "throw") throw std::runtime_error("fault");
    if (op == "hold") {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    return json{{"args", args}, {"op", op}};
  }
  Result<ReplyValue> check_update() override { return json("checked"); }
  Result<ReplyValue> install_update() override { throw std::logic_error("fault"); }

  bool wait_held(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return held_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

struct Commands {
  BlockingPool pool;
  PageCommands commands{pool};
  std::shared_ptr<EchoRouter> router = std::make_shared<EchoRouter>();
  Commands() { commands.set_router(router); }

  std::future<Result<ReplyValue>> call(const std::string& name, const json& request) {
    auto answer = std::make_shared<std::promise<Result<ReplyValue>>>();
    auto future = answer->get_future();
    commands.route_command(name, request,
                           [answer](Result<ReplyValue> result) { answer->set_value(std::move(result)); });
    return future;
  }
  Result<ReplyValue> answer(const std::string& name, const json& request) { return call(name, request).get(); }
};

std::string text_of(const Result<ReplyValue>& result) {
  return result.ok() ? result->readable().dump() : "error: " + result.error();
}

TEST(PageCommands, DispatchHandsOpAndArgsToTheRouter) {
  Commands c;
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"op", "snapshot"}}, R"({"args":{},"op":"snapshot"})"},
      {{{"op", "snapshot"}, {"args", nullptr}}, R"({"args":{},"op":"snapshot"})"},
      {{{"op", "launch"}, {"args", {{"id", "g1"}}}}, R"({"args":{"id":"g1"},"op":"launch"})"},
      // Other JSON types go on unchanged; the dispatcher's own checks decide.
      {{{"op", "launch"}, {"args", json::array({1, 2})}}, R"({"args":[1,2],"op":"launch"})"},
      {{{"op", "launch"}, {"args", 5}}, R"({"args":5,"op":"launch"})"},
      {{{"args", json::object()}}, "error: The dispatch command needs a text op."},
      {{{"op", 7}}, "error: The dispatch command needs a text op."},
      {json::array({"snapshot"}), "error: The dispatch command needs a text op."},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(text_of(c.answer("dispatch", request)), expected) << request;
}

TEST(PageCommands, FaultsBecomeWorkerFailuresAndLaterCallsGoOn) {
  Commands c;
  EXPECT_EQ(text_of(c.answer("dispatch", {{"op", "throw"}})), "error: Operation worker failed.");
  EXPECT_EQ(text_of(c.answer("install_update", json())), "error: Operation worker failed.");
  EXPECT_EQ(text_of(c.answer("dispatch", {{"op", "snapshot"}})), R"({"args":{},"op":"snapshot"})");
  EXPECT_EQ(text_of(c.answer("check_update", json())), R"("checked")");
}

TEST(PageCommands, UnknownCommandsAndCallsBeforeSetupAreRefused) {
  Commands c;
  EXPECT_EQ(text_of(c.answer("route", {{"op", "snapshot"}})), "error: Unknown command route.");
  BlockingPool pool;
  PageCommands early(pool);
  std::promise<Result<ReplyValue>> answer;
  early.route_command("dispatch", {{"op", "snapshot"}}, [&](Result<ReplyValue> r) { answer.set_value(std::move(r)); });
  EXPECT_EQ(text_of(answer.get_future().get()), "error: TOLM is still starting.");
}

TEST(PageCommands, LongCallsDoNotHoldBackOthers) {
  Commands c;
  auto first = c.call("dispatch", {{"op", "hold"}});
  auto second = c.call("dispatch", {{"op", "hold"}});
  ASSERT_TRUE(c.router->wait_held(2)) << "two calls should run at once";
  auto quick = c.call("dispatch", {{"op", "snapshot"}});
  ASSERT_EQ(quick.wait_for(5s), std::future_status::ready);
  c.router->release();
  EXPECT_TRUE(first.get().ok());
  EXPECT_TRUE(second.get().ok());
}

TEST(BlockingPool, ThreadsThatIdledOutAreReplaced) {
  // A pool of one: a thread that idled out but still counted would leave no room for the next.
  BlockingPool pool(1, 20ms);
  for (int round = 0; round < 3; ++round) {
    std::promise<std::shared_future<void>> ran;
    pool.submit([&] { ran.set_value(testing::end_of_this_thread()); });
    auto started = ran.get_future();
    ASSERT_EQ(started.wait_for(30s), std::future_status::ready) << round;
    ASSERT_EQ(started.get().wait_for(30s), std::future_status::ready) << "the idle thread should end, round " << round;
  }
}

}  // namespace
}  // namespace tolm::lib
