#include "storage/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tolm::storage {

namespace {

// A job that throws is a fault of the program, not of the files. It answers as the operation
// runner answers any fault that leaves an operation, but as a failure, so that the caller still
// rolls back or cleans up what it began instead of being unwound past it.
Status run_job(const std::function<Status(size_t)>& job, size_t i) {
  try {
    return job(i);
  } catch (...) {
    return fail(kInternalFailure);
  }
}

}  // namespace

Status run_jobs(size_t count, size_t workers, const std::function<Status(size_t)>& job) {
  if (workers <= 1) {
    for (size_t i = 0; i < count; ++i) TOLM_TRY(run_job(job, i));
    return ok_status();
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::optional<std::pair<size_t, Failure>> first_failure;
  const auto work = [&] {
    for (size_t i = next.fetch_add(1); i < count && !stop.load(); i = next.fetch_add(1)) {
      Status done = run_job(job, i);
      if (done.ok()) continue;
      std::lock_guard lock(mutex);
      if (!first_failure || i < first_failure->first) first_failure.emplace(i, done.failure());
      stop = true;
    }
  };
  {
    const size_t wanted = std::min(workers, count);
    std::vector<std::jthread> threads;
    threads.reserve(wanted);
    try {
      for (size_t i = 0; i < wanted; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
      // The system has no thread to spare: the calling thread takes its share of the jobs, so
      // every job still runs even when none could be started.
      work();
    }
  }  // joined here
  if (first_failure) return std::move(first_failure->second);
  return ok_status();
}

}  // namespace tolm::storage
