#include "support/process_state.h"

#include <cstdlib>
#include <utility>

namespace tolm::testing {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedResourceLimit::ScopedResourceLimit(int resource, rlim_t soft) : resource_(resource) {
  if (::getrlimit(resource_, &previous_) != 0) return;
  struct rlimit changed = previous_;
  changed.rlim_cur = soft;
  ok_ = ::setrlimit(resource_, &changed) == 0;
}

ScopedResourceLimit::~ScopedResourceLimit() {
  if (ok_) (void)::setrlimit(resource_, &previous_);
}

ScopedSignalHandler::ScopedSignalHandler(int signal, void (*handler)(int))
    : signal_(signal), previous_(std::signal(signal, handler)) {}

ScopedSignalHandler::~ScopedSignalHandler() { std::signal(signal_, previous_); }

}  // namespace tolm::testing
