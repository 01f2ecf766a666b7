// The accounts of the library: creating an offline profile and removing an account. Both work
// on Core's library and save state.json afterwards; they take the state lock only briefly, never
// while the credential store answers or while the library is written, so any thread may call
// them.
#pragma once

#include <string_view>

#include "accounts/accounts_service.h"
#include "base/result.h"
#include "model/core.h"
#include "model/records.h"

namespace tolm::accounts {

// Adds an offline profile with the name as typed (a new UUID version 4 as id, offline_uuid of
// the name as uuid, no capes), appends it to the accounts and selects it, then saves the library.
// Fails with check_offline_name's message, or with "That profile name already exists." when an
// account of either kind has the same name ignoring ASCII letter case; both change nothing. The
// uniqueness check and the append happen in one lock hold, so two creations of one name cannot
// both succeed. A failed save answers with the save's message; the new profile then stays in the
// library in memory and is written by the next successful save.
Result<model::Account> create_offline_account(model::Core& core, std::string_view name);

// Removes every account whose id equals `id` byte for byte, and clears the selection when it is
// that id (no other account is selected instead), then saves the library and answers with the
// save's outcome (a failed save keeps the removal in memory). Fails with "Account not found"
// when no account has the id. For a Microsoft account, its saved sign-in is deleted first; when
// that fails (delete_saved_sign_in's messages) the account stays. An entry that is already gone
// counts as deleted. Offline profiles have no entry and the store is not used for them. The
// deletion and the removal from the library happen under the account's lock, so a refresh
// cannot store a rotated token between them (store_rotation).
Status remove_account(const Accounts& accounts, model::Core& core, std::string_view id);

}  // namespace tolm::accounts
