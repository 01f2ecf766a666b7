#include "storage/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tolm::storage {
namespace {

// Every job runs once, on the calling thread in order or spread over the threads, and an empty
// list runs none.
TEST(RunJobs, RunsEveryJobOnce) {
  for (const size_t workers : {0u, 1u, 4u, 64u}) {
    for (const size_t count : {0u, 1u, 3u, 200u}) {
      std::mutex mutex;
      std::multiset<size_t> ran;
      const Status done = run_jobs(count, workers, [&](size_t i) {
        std::lock_guard lock(mutex);
        ran.insert(i);
        return ok_status();
      });
      ASSERT_TRUE(done.ok()) << done.error();
      std::multiset<size_t> expected;
      for (size_t i = 0; i < count; ++i) expected.insert(i);
      EXPECT_EQ(ran, expected) << workers << " workers, " << count << " jobs";
    }
  }
}

// On one thread the jobs run in list order and stop at the first failure.
TEST(RunJobs, OneWorkerRunsInOrderAndStopsAtTheFirstFailure) {
  std::vector<size_t> ran;
  const Status done = run_jobs(5, 1, [&](size_t i) -> Status {
    ran.push_back(i);
    if (i == 2) return fail("job 2 failed");
    return ok_status();
  });
  EXPECT_EQ(done.ok() ? "(ok)" : done.error(), "job 2 failed");
  EXPECT_EQ(ran, (std::vector<size_t>{0, 1, 2}));
}

// Of the jobs that failed, the one first in the list answers, whichever thread finished first.
TEST(RunJobs, TheFailureFirstInTheListAnswers) {
  const struct Case {
    const char* name;
    std::set<size_t> failing;
    std::string error;
  } cases[] = {
      {"one failure", {7}, "job 7 failed"},
      {"two failures, the later one first to finish", {3, 9}, "job 3 failed"},
      {"the first job", {0, 1, 2, 3}, "job 0 failed"},
  };
  for (const Case& c : cases) {
    // The job after the first failing one waits for a later failing one to have failed, so the
    // earlier failure is the later one to be recorded.
    std::atomic<bool> later_failed{false};
    const size_t first = *c.failing.begin();
    const Status done = run_jobs(400, 4, [&](size_t i) -> Status {
      if (i == first && c.failing.size() > 1) {
        while (!later_failed.load()) std::this_thread::yield();
      }
      if (c.failing.contains(i)) {
        if (i != first) later_failed = true;
        return fail("job " + std::to_string(i) + " failed");
      }
      return ok_status();
    });
    EXPECT_EQ(done.ok() ? "(ok)" : done.error(), c.error) << c.name;
  }
}

// A job that throws fails the list with the internal-failure text once every thread has stopped;
// no exception reaches the caller, whose clean-up depends on getting a Status back.
TEST(RunJobs, AJobThatThrowsFailsTheList) {
  for (const size_t workers : {1u, 4u}) {
    std::atomic<size_t> running{0};
    std::atomic<size_t> most{0};
    Status done = ok_status();
    EXPECT_NO_THROW(done = run_jobs(50, workers,
                                    [&](size_t i) -> Status {
                                      const size_t now = ++running;
                                      if (now > most) most = now;
                                      --running;
                                      if (i == 5) throw std::runtime_error("thrown");
                                      return ok_status();
                                    }))
        << workers;
    EXPECT_EQ(done.ok() ? "(ok)" : done.error(),
              "An internal operation failed. Your files were retained; report this problem.")
        << workers;
    EXPECT_EQ(running.load(), 0u) << workers;
    EXPECT_LE(most.load(), workers) << workers;
  }
}

// Makes every thread started meanwhile fail to start: a stack larger than any address space.
class NoThreadsStart {
 public:
  NoThreadsStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 62);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoThreadsStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoThreadsStart(const NoThreadsStart&) = delete;
  NoThreadsStart& operator=(const NoThreadsStart&) = delete;

 private:
  pthread_attr_t saved_;
};

// Where no thread can be started, the calling thread runs every job and failures still answer.
TEST(RunJobs, WithoutThreadsTheCallingThreadRunsTheJobs) {
  NoThreadsStart no_threads;
  ASSERT_THROW(std::thread([] {}).join(), std::system_error);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<size_t> ran;
  bool elsewhere = false;
  Status done = ok_status();
  EXPECT_NO_THROW(done = run_jobs(6, 4, [&](size_t i) -> Status {
                    elsewhere = elsewhere || std::this_thread::get_id() != caller;
                    ran.push_back(i);
                    return i == 4 ? fail("job 4 failed") : ok_status();
                  }));
  EXPECT_EQ(done.ok() ? "(ok)" : done.error(), "job 4 failed");
  EXPECT_EQ(ran, (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace tolm::storage
