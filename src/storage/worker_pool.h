// A list of independent file jobs run on a few threads at once: the copies of a backup, the
// flushes of a batch. Each thread takes the next job in list order, so large and small jobs mix
// and no thread idles while jobs are left.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace tolm::storage {

// Runs `job(i)` for each i below `count` on up to `workers` threads (0 and 1: on the calling
// thread, in order). Once a job has failed no further one starts; those under way finish. Answers
// the failure of the lowest i among the jobs that failed, or success. A job that throws fails with
// kInternalFailure. Where the system cannot start a thread, the calling thread runs the jobs left.
// Blocks until every thread has stopped; never throws.
Status run_jobs(size_t count, size_t workers, const std::function<Status(size_t)>& job);

}  // namespace tolm::storage
