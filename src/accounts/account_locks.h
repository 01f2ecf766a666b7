// One lock per account id, taken around the two changes that must not interleave for one
// account: its removal (the saved sign-in deleted, then the account dropped from the library)
// and the storing of a rotated refresh token (the account found still listed, then the token
// stored). Without it a refresh could store a live token for an account just removed.
// Different accounts never wait for each other. Any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tolm::accounts {

class AccountLocks {
 public:
  AccountLocks() = default;
  AccountLocks(const AccountLocks&) = delete;
  AccountLocks& operator=(const AccountLocks&) = delete;

  // Blocks until no one else holds the lock of `account_id`, then holds it until dropped. The
  // lock of an id lives as long as this object; a library has a handful of ids.
  std::unique_lock<std::mutex> lock(std::string_view account_id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks_;
};

}  // namespace tolm::accounts
