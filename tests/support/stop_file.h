// The file a test's helper process (a loop left behind by a fake game) runs until, created when
// the test is done with it, or by a watchdog once a generous deadline has passed: a fault that
// would keep the test waiting on the helper for ever then ends in a failed expectation instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

namespace tolm::testing {

class StopFile {
 public:
  StopFile(std::filesystem::path path, std::chrono::seconds deadline)
      : path_(std::move(path)), watchdog_([this, deadline] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, deadline, [this] { return stopped_; })) {
            fired_ = true;
            create();
          }
        }) {}
  StopFile(const StopFile&) = delete;
  StopFile& operator=(const StopFile&) = delete;
  ~StopFile() { stop(); }

  const std::filesystem::path& path() const { return path_; }

  // Creates the file now (the helper ends) and ends the watchdog. True when the watchdog had
  // created it already: what the test waited for came only because the deadline passed.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      if (!stopped_) {
        stopped_ = true;
        create();
      }
    }
    done_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    return fired_;
  }

 private:
  void create() const { std::ofstream(path_).flush(); }

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread watchdog_;
};

}  // namespace tolm::testing
