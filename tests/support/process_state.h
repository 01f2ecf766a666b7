// Guards for the state a test changes in its whole process: an environment variable, a resource
// limit, a signal's disposition. Each sets its value when made and puts the earlier one back when
// destroyed, so a test that stops at a failed ASSERT still leaves the process as it found it for
// the tests after it. Make and destroy them on the test's own thread while no other thread reads
// that state (the environment in particular is not safe to change beside a reader).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <string>

namespace tolm::testing {

class ScopedEnvironmentVariable {
 public:
  // Sets `name` to `value`, or removes it when `value` is nothing.
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

class ScopedResourceLimit {
 public:
  // Lowers (or raises) the soft limit of `resource` to `soft`; ok() tells whether the system
  // took it. The earlier limits come back either way.
  ScopedResourceLimit(int resource, rlim_t soft);
  ~ScopedResourceLimit();
  ScopedResourceLimit(const ScopedResourceLimit&) = delete;
  ScopedResourceLimit& operator=(const ScopedResourceLimit&) = delete;

  bool ok() const { return ok_; }

 private:
  int resource_;
  struct rlimit previous_ {};
  bool ok_ = false;
};

class ScopedSignalHandler {
 public:
  // Gives `signal` the disposition `handler` (SIG_IGN, SIG_DFL or a function).
  ScopedSignalHandler(int signal, void (*handler)(int));
  ~ScopedSignalHandler();
  ScopedSignalHandler(const ScopedSignalHandler&) = delete;
  ScopedSignalHandler& operator=(const ScopedSignalHandler&) = delete;

 private:
  int signal_;
  void (*previous_)(int);
};

}  // namespace tolm::testing
