// The accounts service object built for tests: a given credential store, the real loopback
// listener, a clock whose wall time stands at FakeClock::kStart while its monotonic time is the
// machine's (the sign-in's waits are real), and an avatar cache refresh that only records the
// profiles it was given. Header-only, so only suites that link the accounts module use it.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "accounts/accounts_service.h"
#include "platform/linux/loopback_socket.h"
#include "support/fake_clock.h"

namespace tolm::testing {

class StillWallClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return FakeClock::kStart; }
  std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
};

class TestAccounts {
 public:
  // `other_clock`, when given, times the sign-in's waits in place of `clock`; it must outlive this.
  explicit TestAccounts(platform::CredentialStore& store, accounts::SignInTimings timings = {},
                        const platform::Clock* other_clock = nullptr)
      : accounts{store, other_clock != nullptr ? *other_clock : clock, loopback,
                 [this](model::Core&, const nlohmann::json& profile) {
                   std::lock_guard lock(mutex_);
                   cached_.push_back(profile);
                 },
                 timings} {}
  TestAccounts(const TestAccounts&) = delete;
  TestAccounts& operator=(const TestAccounts&) = delete;

  // The profiles the avatar cache refresh was given, in order.
  std::vector<nlohmann::json> cached_profiles() const {
    std::lock_guard lock(mutex_);
    return cached_;
  }

  StillWallClock clock;
  platform::SocketLoopback loopback;
  const accounts::Accounts accounts;

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> cached_;
};

}  // namespace tolm::testing
