// A Secret Service of the test's own: a private session bus (no service activation, so nothing
// starts behind the test's back) and, unless asked for none, a GNOME Keyring daemon on it whose
// login collection is created and unlocked with a password. It points DBUS_SESSION_BUS_ADDRESS
// of this process at that bus for its lifetime; the keyring's files live in a temporary folder,
// so the user's own keyring is never touched.
//
// A process uses one at a time: the bus address is process-wide.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace tolm::testing {

class PrivateSecretService {
 public:
  enum class Keyring { kUnlocked, kNone };

  explicit PrivateSecretService(Keyring keyring = Keyring::kUnlocked);
  ~PrivateSecretService();
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // False (after a test failure naming what went wrong) when the bus or keyring did not start.
  bool ready() const { return ready_; }

 private:
  TempDir dir_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::optional<std::string> previous_address_;
  bool ready_ = false;
};

}  // namespace tolm::testing
