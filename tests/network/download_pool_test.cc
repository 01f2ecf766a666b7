/*
 * Runs run_download_pool against a fake download host and a temporary data folder, and checks what
 * it reports, what it stores and which requests it made. serve() publishes a numbered file,
 * remembers its bytes and returns the matching request. A test may then replace the replies for
 * that path, put a file or part file in place, and start the pool. Latches hold replies half-way,
 * so that failures and cancels fall at a known point. Clock, sleeper and file system are passed
 * in, which lets a test control time and disk errors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "network/network.h"
#include "platform/linux/linux_file_system.h"
#include "support/digests.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"
#include "support/thread_end.h"

namespace tolm::network {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeServices;
using testing::FakeSleeper;
using testing::Latch;
using testing::read_file;
using testing::Reply;
using testing::sha1_hex;
using testing::TempDataDir;
using testing::write_file;

constexpr const char* kResourcesHost = "resources.download.minecraft.net";
// Both rejections are retried: the tests below count three requests before either text is
// reported.
constexpr const char* kRejected404 =
    "Download server rejected the request (HTTP 404). Retry when the service is available.";
constexpr const char* kRejected503 =
    "Download server rejected the request (HTTP 503). Retry when the service is available.";

// A clock whose monotonic time moves on by `step` at every reading, so a single worker's
// reports fall at known times.
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
  // Wall-clock time stands still; only monotonic() moves.
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::time_point{}; }
  std::chrono::steady_clock::time_point monotonic() const override {
    std::lock_guard lock(mutex_);
    // Moves before it answers, so with a step of 100 ms the first reading is 100 ms and the second
    // 200 ms. The lock keeps the steps whole when several workers read at once.
    time_ += step_;
    return time_;
  }

 private:
  const std::chrono::milliseconds step_;
  mutable std::mutex mutex_;
  mutable std::chrono::steady_clock::time_point time_{};
};

// A sleeper that returns at once and keeps the end of every thread that waits on it. A worker
// whose first attempt failed before its reply was scripted sleeps too, so the test asks whether
// any sleeper has ended, never which one slept first.
class WatchingSleeper final : public platform::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds) const override {
    std::lock_guard lock(mutex_);
    ends_.push_back(testing::end_of_this_thread());
  }
  // Polls every 10 ms on the real clock and gives false once the limit has passed. Ends are only
  // looked at, never waited for, so one long-lived worker can't hide another that is done.
  bool a_sleeper_ended(std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // Held for the scan only. If it were kept during the pause below, a worker could not
        // register its own end.
        std::lock_guard lock(mutex_);
        for (const auto& end : ends_) {
          if (end.wait_for(0s) == std::future_status::ready) return true;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::shared_future<void>> ends_;
};

// The same size and seed always give the same bytes, and the arithmetic wraps in 32 bits. Only the
// top byte is used: seed 0 becomes 1,013,904,223, which is 0x3C6EF35F, so the first byte is 0x3C.
std::string pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1'664'525 + 1'013'904'223;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

DownloadPoolOptions with_workers(size_t workers) {
  DownloadPoolOptions options;
  options.workers = workers;
  return options;
}

class DownloadPool : public ::testing::Test {
 protected:
  std::string path_of(size_t i) const { return "/objects/" + std::to_string(i); }
  fs::path destination_of(size_t i) const { return data / ("assets/objects/" + std::to_string(i)); }

  // A file served at path_of(i), and its request.
  DownloadRequest serve(size_t i, size_t size, bool size_known = true) {
    // The number of the file is also its seed, so files differ in content and one stored under
    // another's name would be noticed.
    const auto bytes = std::make_shared<const std::string>(pattern(size, static_cast<uint32_t>(i)));
    services.serve_file(kResourcesHost, path_of(i), bytes);
    contents[i] = bytes;
    // A size of 0 tells the pool that the size is unknown. The digest is right in either case.
    return DownloadRequest{std::string("https://") + kResourcesHost + path_of(i), destination_of(i), sha1_hex(*bytes),
                           DigestKind::kSha1, size_known ? size : 0};
  }
  size_t requests_of(size_t i) const { return services.requests(kResourcesHost, path_of(i)).size(); }

  DownloadPoolOutcome run(const std::vector<DownloadRequest>& requests, DownloadPoolOptions options) {
    return run_download_pool(shared, files, data.links(), requests, clock, cancel, options);
  }

  FakeServices services;
  FakeSleeper sleeper;
  SharedClient shared{sleeper, Timeouts{30s, 60s}};
  SteppingClock clock{10ms};
  TempDataDir data;
  platform::LinuxFileSystem files;
  // Passed to the pool by run(). A test sets it from its own thread while the workers read it, so
  // it is atomic.
  std::atomic<bool> cancel{false};
  std::map<size_t, std::shared_ptr<const std::string>> contents;  // by number
};

TEST_F(DownloadPool, EveryFileArrivesOnceWhateverTheNumberOfWorkers) {
  size_t base = 0;  // each round downloads files of its own
  for (const size_t workers : {1u, 3u, 6u, 12u}) {
    SCOPED_TRACE(workers);
    // Rounds share the data folder. Without new numbers, the files of the round before would
    // already be in place and no request would be made.
    base += 100;
    std::vector<DownloadRequest> requests;
    // Sizes run from 3000 to 10,000 bytes. File 5, with 8000 bytes, has no known size, so the
    // expected total is 52,000 less 8000, or 44,000.
    for (size_t i = 0; i < 8; ++i) requests.push_back(serve(base + i, 3000 + 1000 * i, i != 5));
    // Already in place: counted without a request.
    write_file(requests[6].destination, *contents[base + 6]);
    // Cut after 2000 bytes once: the resumed attempt reports those bytes again.
    auto served = std::make_shared<std::atomic<int>>(0);
    const auto third = contents[base + 3];
    // Replaces the reply that serve() registered. The handler lives on in the fixture's services,
    // so it holds its counter and bytes by shared pointer and not by reference.
    services.on(kResourcesHost, path_of(base + 3), [served, third](const testing::LoggedRequest& request) {
      if ((*served)++ > 0) return testing::file_reply(third, request);
      Reply cut = Reply::text(200, third->substr(0, 2000));
      // Announces all 6000 bytes but sends 2000, so the client can tell that the transfer broke
      // off.
      cut.declared_length = third->size();
      return cut;
    });

    const DownloadPoolOutcome outcome = run(requests, with_workers(workers));
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.error();
    EXPECT_EQ(outcome.files, 8u);
    uint64_t sized = 0;
    for (const DownloadRequest& request : requests) sized += request.size;
    EXPECT_EQ(outcome.done, sized);  // the unknown size adds nothing, the resumed file once
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(read_file(destination_of(base + i)), *contents[base + i]) << i;
      // File 6 was in place and needs no request, file 3 needs one more to resume, and the others
      // are fetched in one go.
      EXPECT_EQ(requests_of(base + i), i == 6 ? 0u : i == 3 ? 2u : 1u) << i;
    }
  }
}

TEST_F(DownloadPool, APoolOfOneWorksThroughTheListInOrderAndStopsAtTheFirstFailure) {
  for (const size_t workers : {1u, 0u}) {  // none asked for counts as one
    SCOPED_TRACE(workers);
    std::vector<DownloadRequest> requests;
    // With 10 * workers the two rounds use files 10 to 14 and 0 to 4, so they don't meet.
    for (size_t i = 0; i < 5; ++i) requests.push_back(serve(10 * workers + i, 2000));
    services.on(kResourcesHost, path_of(10 * workers + 2), {Reply::text(404, "")});
    // The log runs on from round to round, so the paths are collected from here.
    const size_t before = services.requests().size();

    const DownloadPoolOutcome outcome = run(requests, with_workers(workers));
    EXPECT_EQ(outcome.status.error(), kRejected404);
    EXPECT_EQ(outcome.files, 2u);
    const std::vector<testing::LoggedRequest> log = services.requests();
    std::vector<std::string> paths;
    for (size_t i = before; i < log.size(); ++i) paths.push_back(log[i].path);
    const std::string failed = path_of(10 * workers + 2);
    // Files 0 and 1 of the round arrive, file 2 is tried three times, and files 3 and 4 are never
    // asked for.
    EXPECT_EQ(paths,
              (std::vector<std::string>{path_of(10 * workers), path_of(10 * workers + 1), failed, failed, failed}));
  }
}

TEST_F(DownloadPool, TheFailureStoredLastIsTheOneReported) {
  // B is held in flight while A fails on another worker; B fails after A's worker has ended.
  WatchingSleeper watching;
  SharedClient client(watching, Timeouts{30s, 60s});
  auto latch = std::make_shared<Latch>();
  std::vector<DownloadRequest> requests{serve(0, 5000), serve(1, 5000)};
  // These bytes come from seed 99 while the request carries the digest of seed 0. Once released,
  // the first attempt fails its check, and the two that follow get a 503.
  Reply held = Reply::text(200, pattern(5000, 99));
  held.latch = latch;
  held.latch_at = 1000;
  services.on(kResourcesHost, path_of(0), {held, Reply::text(503, "")});
  services.on(kResourcesHost, path_of(1), {Reply::text(404, "")});

  auto running = std::async(std::launch::async, [&] {
    return run_download_pool(client, files, data.links(), requests, clock, cancel, with_workers(2));
  });
  ASSERT_TRUE(latch->wait_until_reached(30s));
  // Waiting for the thread to end, and not just for its last request, makes sure the 404 is stored
  // before B may go on.
  ASSERT_TRUE(watching.a_sleeper_ended(60s)) << "A's worker should end after its failure";
  EXPECT_EQ(requests_of(1), 3u);
  latch->open();
  const DownloadPoolOutcome outcome = running.get();
  // The 404 came first and the 503 last, so the 503 must win.
  EXPECT_EQ(outcome.status.error(), kRejected503);
  EXPECT_EQ(requests_of(0), 3u);
  EXPECT_EQ(outcome.files, 0u);
}

// A failure of the file system reaches the caller whole: its error number beside its text.
TEST_F(DownloadPool, AFullDiskReachesTheCallerWithItsErrorNumber) {
  testing::FaultFileSystem full;
  // Less than the 5000 bytes of the file, so the disk fills up in the middle of the download.
  full.no_space_after(1000);
  const std::vector<DownloadRequest> requests{serve(0, 5000)};
  const DownloadPoolOutcome outcome =
      run_download_pool(shared, full, data.links(), requests, clock, cancel, with_workers(1));
  ASSERT_FALSE(outcome.status.ok());
  EXPECT_EQ(outcome.status.error(), "No space left on device (os error 28)");
  EXPECT_EQ(outcome.status.os_error(), ENOSPC);
}

TEST_F(DownloadPool, AnExpiredResumePointCountsTheFileOnce) {
  // A 3 MB part file of a 5 MB file, a 416 for its range, then the whole file from the start.
  constexpr size_t kSize = 5'000'000;
  std::vector<DownloadRequest> requests{serve(0, kSize)};
  write_file(part_file_path(destination_of(0)), contents[0]->substr(0, 3'000'000));
  // The 416 makes the saved 3,000,000 bytes useless, so the next attempt must ask without a range.
  services.on(kResourcesHost, path_of(0), {Reply::text(416, ""), Reply::text(200, *contents[0])});
  const DownloadPoolOutcome outcome = run(requests, with_workers(6));
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.error();
  // If the bytes of the part file were still counted, this would be 8,000,000.
  EXPECT_EQ(outcome.done, kSize);
  EXPECT_EQ(outcome.files, 1u);
  EXPECT_EQ(read_file(destination_of(0)), *contents[0]);
  const auto asked = services.requests(kResourcesHost, path_of(0));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].header("Range"), "bytes=3000000-");
  EXPECT_EQ(asked[1].header("Range"), std::nullopt);
}

TEST_F(DownloadPool, ACancelStopsEveryWorkerWithinABlockAndStartsNoOtherFile) {
  constexpr uint64_t kHeldAt = 2500;
  constexpr uint64_t kBlock = 65'536;
  std::vector<DownloadRequest> requests;
  std::vector<std::shared_ptr<Latch>> latches;
  for (size_t i = 0; i < 5; ++i) {
    requests.push_back(serve(i, 1'000'000));
    // Files 3 and 4 keep their normal replies. With three workers all held, nobody is free to ask
    // for them unless a worker goes on after the cancel.
    if (i >= 3) continue;
    Reply held = Reply::text(200, "");
    held.shared_body = contents[i];
    held.latch = latches.emplace_back(std::make_shared<Latch>());
    held.latch_at = kHeldAt;
    services.on(kResourcesHost, path_of(i), {held});
  }

  auto running = std::async(std::launch::async, [&] { return run(requests, with_workers(3)); });
  // Each worker must be in the middle of its file before the cancel, or a file might not have been
  // started at all.
  for (const auto& latch : latches) ASSERT_TRUE(latch->wait_until_reached(30s));
  // Set before the latches open, so every worker finds it as soon as its data flows again.
  cancel = true;
  for (const auto& latch : latches) latch->open();
  const DownloadPoolOutcome outcome = running.get();

  EXPECT_EQ(outcome.status.error(), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(outcome.files, 0u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests_of(i), 1u) << i;
    EXPECT_FALSE(fs::exists(destination_of(i))) << i;
    // At most the 2500 bytes sent before the hold and one more block of 65,536, together 68,036 of
    // 1,000,000. The part file stays for a later attempt.
    EXPECT_LE(fs::file_size(part_file_path(destination_of(i))), kHeldAt + kBlock) << i;
  }
  EXPECT_EQ(requests_of(3), 0u);
  EXPECT_EQ(requests_of(4), 0u);
}

TEST_F(DownloadPool, ReportsComeOncePerIntervalOfTheClockAndNeverInTheFirst) {
  // Files already in place report their size once each; every count reads the clock once, and
  // the clock moves 100 ms per reading.
  SteppingClock stepping(100ms);
  std::vector<DownloadRequest> requests;
  for (size_t i = 0; i < 4; ++i) {
    // Sizes of 10, 20, 30 and 40 bytes, so the running total after each file is 10, 30, 60 and
    // 100.
    requests.push_back(serve(i, 10 * (i + 1)));
    write_file(requests.back().destination, *contents[i]);
  }
  std::vector<PoolProgress> reports;
  DownloadPoolOptions options = with_workers(1);
  options.on_progress = [&](const PoolProgress& p) { reports.push_back(p); };
  const DownloadPoolOutcome outcome =
      run_download_pool(shared, files, data.links(), requests, stepping, cancel, options);
  ASSERT_TRUE(outcome.status.ok());
  EXPECT_EQ(outcome.done, 100u);
  ASSERT_EQ(reports.size(), 2u);
  // At 100 ms: within the first 150 ms. At 200 ms: reported. At 300 ms: 100 ms after it.
  EXPECT_EQ(reports[0].index, 1u);
  EXPECT_EQ(reports[0].done, 30u);
  // The size of file 1 is already in the 30 bytes, but the file itself isn't counted as finished
  // yet. The last report shows the same lag: 100 bytes and 3 files.
  EXPECT_EQ(reports[0].files, 1u);
  EXPECT_EQ(reports[0].elapsed, 200ms);
  EXPECT_EQ(reports[1].index, 3u);
  EXPECT_EQ(reports[1].done, 100u);
  EXPECT_EQ(reports[1].files, 3u);
  // 200 ms after the report before it, so the interval of 150 ms has passed again.
  EXPECT_EQ(reports[1].elapsed, 400ms);
  EXPECT_TRUE(services.requests().empty());
}

}  // namespace
}  // namespace tolm::network
