/*
 * Hands out one mutex per account id: mutex_ covers only the map lookup and is released before the
 * wait, so waiting blocks no other id.
 */
#include "accounts/account_locks.h"

namespace tolm::accounts {

std::unique_lock<std::mutex> AccountLocks::lock(std::string_view account_id) {
  std::mutex* account_lock = nullptr;
  {
    std::lock_guard guard(mutex_);
    auto found = locks_.find(account_id);
    if (found == locks_.end()) found = locks_.emplace(std::string(account_id), std::make_unique<std::mutex>()).first;
    account_lock = found->second.get();
  }
  return std::unique_lock(*account_lock);
}

}  // namespace tolm::accounts
