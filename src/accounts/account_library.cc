/*
 * Creates offline profiles and removes accounts in the library held by Core. Each function changes
 * the list inside a brief core.state.with call and saves only after that call returns, so a failed
 * save leaves the change in memory. Removal also takes the per-account lock around the credential
 * store and the erase.
 */
#include "accounts/account_library.h"

#include <algorithm>
#include <optional>
#include <string>

#include "accounts/offline_profile.h"
#include "accounts/saved_sign_in.h"
#include "base/uuid.h"
#include "model/library.h"

namespace tolm::accounts {

using model::Account;
using model::Data;

Result<Account> create_offline_account(model::Core& core, std::string_view name) {
  TOLM_TRY(check_offline_name(name));
  Account account;
  account.id = new_uuid_v4();
  account.name = std::string(name);
  account.kind = "offline";
  account.uuid = offline_uuid(name);

  const bool added = core.state.with([&](Data& data) {
    const bool taken = std::any_of(data.accounts.begin(), data.accounts.end(),
                                   [&](const Account& existing) { return same_profile_name(existing.name, name); });
    if (taken) return false;
    // Check and append share this one hold; split in two, equal names could both pass the check.
    data.accounts.push_back(account);
    data.selected_account = account.id;
    return true;
  });
  if (!added) return fail("That profile name already exists.");
  TOLM_TRY(model::save_state(core));
  return account;
}

Status remove_account(const Accounts& accounts, model::Core& core, std::string_view id) {
  // The kind is copied out because no reference into the list may outlive the state hold.
  const std::optional<std::string> kind = core.state.with([&](const Data& data) -> std::optional<std::string> {
    const auto found = std::find_if(data.accounts.begin(), data.accounts.end(),
                                    [&](const Account& account) { return account.id == id; });
    if (found == data.accounts.end()) return std::nullopt;
    return found->kind;
  });
  if (!kind) return fail("Account not found");
  {
    const KeyedLocks::Held held = accounts.locks->lock(id);
    // A failed deletion returns here, before the erase, so the account stays listed and removal
    // can be retried.
    if (*kind == "microsoft") TOLM_TRY(delete_saved_sign_in(accounts.credentials, id));

    // The list may have changed while the store answered: whatever accounts carry the id now go.
    core.state.with([&](Data& data) {
      std::erase_if(data.accounts, [&](const Account& account) { return account.id == id; });
      if (data.selected_account == id) data.selected_account.reset();
    });
  }
  return model::save_state(core);
}

}  // namespace tolm::accounts
