// Many verified downloads at once: a fixed number of worker threads that take the files of a list
// one at a time, so large and small files mix and no worker idles while files are left. The pool
// keeps one error slot, reads one cancel flag and counts bytes and files for the caller's
// progress, which it reports at most once per interval of its clock's monotonic time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/result.h"
#include "network/download.h"
#include "network/shared_client.h"
#include "platform/clock.h"

namespace tolm::network {

// The pool's counters when it reports.
struct PoolProgress {
  size_t index = 0;                                // the request whose bytes were just counted
  uint64_t done = 0;                               // bytes counted so far, over all requests
  uint64_t files = 0;                              // requests downloaded and verified so far
  std::chrono::steady_clock::duration elapsed{0};  // since the pool started
};

struct DownloadPoolOptions {
  size_t workers = 6;  // started whatever the number of requests; 0 counts as 1
  // No report comes within this interval of the pool's start or of the previous report.
  std::chrono::milliseconds report_interval{150};
  // Called on a worker thread when bytes were counted and the interval has passed; one call at a
  // time, under the pool's report lock. Empty: no reports.
  std::function<void(const PoolProgress&)> on_progress;
};

struct DownloadPoolOutcome {
  // Ok when every request is in place; else the message of the failure stored last, or
  // kDownloadCancelled when the flag stopped the pool before any failure.
  Status status;
  uint64_t done = 0;
  uint64_t files = 0;
};

// Downloads every request with download_verified on `options.workers` threads and returns when
// all of them have ended. Each worker takes the next request in list order; between files it
// stops when the cancel flag is set or a failure is stored, so a file in flight finishes (or
// fails) first; a running download sees the flag within one block. A failed download stores its
// message in the slot, replacing an earlier one, and ends its worker. Bytes count towards
// `done` at most up to each request's size (a size of 0 never counts), so bytes reported again
// after a resumed attempt are not counted twice. `files`, `links`, `requests`, `clock`, `cancel` and `options`
// must outlive the call. A fault that escapes a worker is thrown again once every worker ended.
DownloadPoolOutcome run_download_pool(SharedClient& shared, platform::FileSystem& files,
                                      const storage::LinkGuard& links, const std::vector<DownloadRequest>& requests,
                                      const platform::Clock& clock, const std::atomic<bool>& cancel,
                                      const DownloadPoolOptions& options);

}  // namespace tolm::network
