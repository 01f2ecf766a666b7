#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace tolm {

std::string os_error_message(int code) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not be the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

std::string os_error_text(int code) { return os_error_message(code) + " (os error " + std::to_string(code) + ")"; }

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

Failure os_failure(int code) { return Failure{os_error_text(code), code}; }

Failure os_failure(const std::error_code& ec) {
  const bool system = ec.category() == std::system_category() || ec.category() == std::generic_category();
  return Failure{os_error_text(ec), system ? ec.value() : 0};
}

Failure last_os_failure() { return os_failure(errno); }

std::string walk_error_text(const std::filesystem::path& path, const std::string& text) {
  return "IO error for operation on " + path.string() + ": " + text;
}

}  // namespace tolm
