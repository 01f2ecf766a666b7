#include "network/download_pool.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tolm::network {
namespace {

class Pool {
 public:
  Pool(SharedClient& shared, platform::FileSystem& files, const storage::LinkGuard& links,
       const std::vector<DownloadRequest>& requests, const platform::Clock& clock, const std::atomic<bool>& cancel,
       const DownloadPoolOptions& options)
      : shared_(shared),
        files_system_(files),
        links_(links),
        requests_(requests),
        clock_(clock),
        cancel_(cancel),
        options_(options),
        start_(clock.monotonic()),
        last_report_(start_) {}

  DownloadPoolOutcome run() {
    {
      std::vector<std::jthread> workers;
      const size_t count = std::max<size_t>(options_.workers, 1);
      for (size_t i = 0; i < count; ++i) workers.emplace_back([this] { work(); });
    }  // joined here
    std::lock_guard lock(slot_mutex_);
    if (fault_) std::rethrow_exception(fault_);
    DownloadPoolOutcome outcome{ok_status(), done_.load(), files_.load()};
    if (error_) {
      outcome.status = *error_;
    } else if (cancel_.load()) {
      outcome.status = fail(kDownloadCancelled);
    }
    return outcome;
  }

 private:
  // A worker's loop; nothing escapes it, so that a fault reaches the caller's thread.
  void work() noexcept {
    try {
      for (;;) {
        const uint64_t index = next_.fetch_add(1);
        if (index >= requests_.size() || stopping()) return;
        uint64_t counted = 0;
        const Status status = download_verified(shared_, files_system_, links_, requests_[index], cancel_,
                                                [&](uint64_t delta) { count(index, counted, delta); });
        if (!status.ok()) {
          std::lock_guard lock(slot_mutex_);
          error_ = status.failure();
          return;
        }
        files_.fetch_add(1);
      }
    } catch (...) {
      std::lock_guard lock(slot_mutex_);
      if (!fault_) fault_ = std::current_exception();
    }
  }

  bool stopping() {
    if (cancel_.load()) return true;
    std::lock_guard lock(slot_mutex_);
    return error_.has_value() || fault_ != nullptr;
  }

  // Adds what is left of the request's size from `delta` to the counters, then reports when
  // the interval has passed.
  void count(size_t index, uint64_t& counted, uint64_t delta) {
    const uint64_t size = requests_[index].size;
    const uint64_t counts = std::min(delta, counted >= size ? 0 : size - counted);
    counted += counts;
    const uint64_t done = done_.fetch_add(counts) + counts;
    if (!options_.on_progress) return;
    std::lock_guard lock(report_mutex_);
    const auto now = clock_.monotonic();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_report_) <= options_.report_interval) return;
    last_report_ = now;
    options_.on_progress(PoolProgress{index, done, files_.load(), now - start_});
  }

  SharedClient& shared_;
  platform::FileSystem& files_system_;
  const storage::LinkGuard& links_;
  const std::vector<DownloadRequest>& requests_;
  const platform::Clock& clock_;
  const std::atomic<bool>& cancel_;
  const DownloadPoolOptions& options_;
  const std::chrono::steady_clock::time_point start_;

  std::atomic<uint64_t> next_{0};
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> files_{0};

  std::mutex slot_mutex_;
  std::optional<Failure> error_;  // guarded by slot_mutex_
  std::exception_ptr fault_;      // guarded by slot_mutex_

  std::mutex report_mutex_;
  std::chrono::steady_clock::time_point last_report_;  // guarded by report_mutex_
};

}  // namespace

DownloadPoolOutcome run_download_pool(SharedClient& shared, platform::FileSystem& files,
                                      const storage::LinkGuard& links, const std::vector<DownloadRequest>& requests,
                                      const platform::Clock& clock, const std::atomic<bool>& cancel,
                                      const DownloadPoolOptions& options) {
  Pool pool(shared, files, links, requests, clock, cancel, options);
  return pool.run();
}

}  // namespace tolm::network
