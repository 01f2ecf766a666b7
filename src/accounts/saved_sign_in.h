// The program's entries in the credential store and what each of their users answers when the
// store fails. All entries belong to the service "TOLM": one per Microsoft account, under the
// account's id, holding its refresh token; and "curseforge-api-key", holding the user's
// CurseForge API key. Offline profiles have none; no other secret is kept anywhere.
//
// The functions block the calling thread on the store; callers never hold the state lock
// while they run.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "accounts/accounts_service.h"
#include "base/result.h"
#include "model/records.h"
#include "platform/credential_store.h"

namespace tolm::model {
struct Core;
}

namespace tolm::accounts {

inline constexpr std::string_view kCredentialService = "TOLM";
inline constexpr std::string_view kCurseforgeKeyUser = "curseforge-api-key";

// The entry that holds a Microsoft account's refresh token.
platform::CredentialEntry sign_in_entry(std::string_view account_id);

// The entry that holds the user's CurseForge API key.
platform::CredentialEntry curseforge_key_entry();

// The refresh token saved for the account. Fails with kSecretStoreUnavailable
// (base/platform_texts.h) when the store cannot be reached, and with "Authentication expired.
// Sign in again." when the entry is missing or cannot be read.
Result<std::string> read_refresh_token(platform::CredentialStore& store, std::string_view account_id);

// Saves the token a new sign-in received. Fails with kSecretStoreUnavailableSentence when
// the store cannot be reached, and with "Could not securely save this session." when it refuses.
Status save_sign_in(platform::CredentialStore& store, std::string_view account_id, std::string_view refresh_token);

// Replaces the saved token with the one a refresh was issued. Any failure: "Could not securely
// refresh this session".
Status store_rotated_refresh_token(platform::CredentialStore& store, std::string_view account_id,
                                   std::string_view refresh_token);

// Deletes the account's saved sign-in; an entry that is already gone counts as deleted. Fails
// with kSecretStoreUnavailable when the store cannot be reached, and with "Could not delete the
// saved session. Please retry." when the deletion fails.
Status delete_saved_sign_in(platform::CredentialStore& store, std::string_view account_id);

// Replaces the saved token of an account with the one a refresh was issued, holding the
// account's lock while it checks that the account is still in the library and stores: a
// rotation for an account removed meanwhile is dropped (success, nothing stored), so a removal
// never leaves a live token behind. Fails as store_rotated_refresh_token.
Status store_rotation(const Accounts& accounts, model::Core& core, std::string_view account_id,
                      std::string_view refresh_token);

inline constexpr const char* kRefreshOffline =
    "Cannot refresh while offline. Connect and sign in again, or explicitly choose an Offline Profile.";
inline constexpr const char* kAuthenticationExpired = "Authentication expired. Sign in again.";

// Whether a cancel request stops a session refresh. Inside a long operation (a launch) the cancel
// is that operation's; a quick op (a skin operation) holds no runner, so a cancel is never its
// own and its refresh goes on.
enum class RefreshCancel { kHonoured, kIgnored };

// A fresh Minecraft access token for `account`, turning its saved refresh token into one through
// the whole services chain (nothing is cached between calls). For an offline profile "0",
// without the network or the store; any kind but "microsoft" and "offline" fails with
// "Unsupported account type.". A Microsoft refresh fails with read_refresh_token's messages,
// kCannotInitializeSignIn, kRefreshOffline when the token service cannot be reached,
// read_auth_response's "Microsoft" messages, store_rotation's, kAuthenticationExpired for an
// answer without an access token, the chain's messages, or "Account identity changed. Sign in
// again." when the profile is another player's (the library unchanged). A rotated refresh
// token is stored before the chain runs, so a later failure keeps it. On success the account,
// when still listed, gets `verified` (now), `access`, `capes` and a text `name` of the profile,
// and state.json is saved (its outcome ignored). `build_config` gives the sign-in client id,
// sent even when empty. The refresh runs inside its caller's op and records no phase of its own:
// the operation record is the caller's. With RefreshCancel::kHonoured it fails with
// model::kCancelled where the chain meets a cancel. Blocks on the store and the network; the
// state lock only for the update. Any thread; two refreshes of one account may run at once (the
// last rotation stays).
Result<std::string> refresh_session(const Accounts& accounts, model::Core& core, const model::Account& account,
                                    const nlohmann::json& build_config, RefreshCancel cancel);

}  // namespace tolm::accounts
