// KeyedLocks' contract: one holder of a name at a time, different names held at once, a name let
// go when its Held ends (and not when a moved-from Held does), and no entry kept for a name that
// no one holds or waits for.
#include "base/keyed_locks.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolm {
namespace {

using namespace std::chrono_literals;

// What a wait for another thread allows on a loaded machine.
constexpr auto kDeadline = 60s;

// Yields until `done` holds; false when the deadline passed first.
template <typename Check>
bool eventually(Check done) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Runs `work` on a thread of its own. A thread that a broken lock keeps blocked past the
// deadline is left behind, so that the test fails rather than hangs; `work` therefore holds
// everything it uses through shared pointers.
class Worker {
 public:
  explicit Worker(std::function<void()> work) {
    std::promise<void> finished;
    finished_ = finished.get_future();
    thread_ = std::thread([work = std::move(work), finished = std::move(finished)]() mutable {
      work();
      finished.set_value();
    });
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    if (thread_.joinable()) thread_.detach();
  }

  // Whether the work is over (not only started) now.
  bool over() const { return finished_.wait_for(0s) == std::future_status::ready; }
  // Waits for the work to end; false when it was still running at the deadline.
  bool finish() {
    if (finished_.wait_for(kDeadline) != std::future_status::ready) return false;
    thread_.join();
    return true;
  }

 private:
  std::future<void> finished_;
  std::thread thread_;
};

TEST(KeyedLocks, AWaiterGetsTheNameOnlyAfterItsHolderLetsGo) {
  const auto locks = std::make_shared<KeyedLocks>();
  std::optional<KeyedLocks::Held> held;
  held.emplace(locks->lock("1.21.4"));
  const auto let_go = std::make_shared<std::atomic<bool>>(false);
  const auto early = std::make_shared<std::atomic<bool>>(false);
  Worker waiter([locks, let_go, early] {
    const KeyedLocks::Held mine = locks->lock("1.21.4");
    if (!*let_go) *early = true;
  });
  // The waiter counts among the name's users while it waits.
  EXPECT_TRUE(eventually([&] { return locks->users("1.21.4") == 2 || waiter.over(); }));
  EXPECT_EQ(locks->size(), 1u);
  *let_go = true;
  held.reset();
  ASSERT_TRUE(waiter.finish()) << "the waiter never got the name";
  EXPECT_FALSE(*early) << "the waiter got the name while its holder still had it";
  EXPECT_EQ(locks->users("1.21.4"), 0u);
  EXPECT_EQ(locks->size(), 0u);
}

TEST(KeyedLocks, DifferentNamesAreHeldAtOnce) {
  const auto locks = std::make_shared<KeyedLocks>();
  std::optional<KeyedLocks::Held> first;
  first.emplace(locks->lock("version 1.21.4"));
  const auto second_held = std::make_shared<std::promise<void>>();
  std::future<void> holding = second_held->get_future();
  const auto let_go = std::make_shared<std::promise<void>>();
  Worker other([locks, second_held, done = let_go->get_future().share()] {
    const KeyedLocks::Held second = locks->lock("version 1.20.1");
    second_held->set_value();
    done.wait();
  });
  EXPECT_EQ(holding.wait_for(kDeadline), std::future_status::ready) << "another name waited for the held one";
  EXPECT_EQ(locks->size(), 2u);
  EXPECT_EQ(locks->users("version 1.21.4"), 1u);
  EXPECT_EQ(locks->users("version 1.20.1"), 1u);
  // Names are compared whole: neither holds a name that only begins like it.
  EXPECT_EQ(locks->users("version 1.21"), 0u);
  let_go->set_value();
  first.reset();
  ASSERT_TRUE(other.finish());
  EXPECT_EQ(locks->size(), 0u);
}

TEST(KeyedLocks, TheNameIsLetGoWhenItsHeldEndsAndNotWhenAMovedFromOneDoes) {
  const auto locks = std::make_shared<KeyedLocks>();
  std::optional<KeyedLocks::Held> moved;
  {
    // The name is kept by the locks, not borrowed from the caller's text.
    KeyedLocks::Held held = locks->lock(std::string("account 3f2a"));
    moved.emplace(std::move(held));
  }
  EXPECT_EQ(locks->users("account 3f2a"), 1u) << "the moved-from Held let the name go";
  moved.reset();
  EXPECT_EQ(locks->users("account 3f2a"), 0u);
  EXPECT_EQ(locks->size(), 0u);
  Worker again([locks] { const KeyedLocks::Held held = locks->lock("account 3f2a"); });
  ASSERT_TRUE(again.finish()) << "the name stayed held after its Held ended";
  EXPECT_EQ(locks->size(), 0u);
}

// Many threads take turns on a few names. Each turn reads its name's count, yields, and writes
// it back one higher, which loses counts when two holders of a name overlap; and each entry
// must be gone once the last turn on its name ends.
TEST(KeyedLocks, HoldersOfOneNameNeverOverlapAndNoNameIsKeptAfterwards) {
  constexpr int kThreads = 8;
  constexpr int kTurns = 200;
  struct Shared {
    KeyedLocks locks;
    std::array<std::string, 3> names = {"assets 17", "assets 19", "version 1.21.4"};
    std::array<int, 3> counts{};
    std::array<std::atomic<int>, 3> inside{};
    std::atomic<int> overlaps = 0;
  };
  const auto shared = std::make_shared<Shared>();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::make_unique<Worker>([shared, t] {
      for (int turn = 0; turn < kTurns; ++turn) {
        const size_t n = static_cast<size_t>(t + turn) % shared->names.size();
        const KeyedLocks::Held held = shared->locks.lock(shared->names[n]);
        if (shared->inside[n].fetch_add(1) != 0) shared->overlaps.fetch_add(1);
        const int count = shared->counts[n];
        std::this_thread::yield();
        shared->counts[n] = count + 1;
        shared->inside[n].fetch_sub(1);
      }
    }));
  }
  for (const auto& worker : workers) ASSERT_TRUE(worker->finish()) << "a holder never let its name go";
  EXPECT_EQ(shared->overlaps.load(), 0);
  EXPECT_EQ(shared->counts[0] + shared->counts[1] + shared->counts[2], kThreads * kTurns);
  for (const std::string& name : shared->names) EXPECT_EQ(shared->locks.users(name), 0u) << name;
  EXPECT_EQ(shared->locks.size(), 0u);
}

}  // namespace
}  // namespace tolm
