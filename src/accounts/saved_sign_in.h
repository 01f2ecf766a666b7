// The program's entries in the credential store and what each of their users answers when the
// store fails. All entries belong to the service "TOLM": one per Microsoft account, under the
// account's id, holding its refresh token; and "curseforge-api-key", holding the user's
// CurseForge API key. Offline profiles have none; no other secret is kept anywhere.
//
// The functions block the calling thread on the store; callers never hold the state lock
// while they run.
#pragma once

#include <string>
#include <string_view>

#include "platform/credential_store.h"
#include "platform/result.h"

namespace tolm::accounts {

inline constexpr std::string_view kCredentialService = "TOLM";
inline constexpr std::string_view kCurseforgeKeyUser = "curseforge-api-key";

// The entry that holds a Microsoft account's refresh token.
platform::CredentialEntry sign_in_entry(std::string_view account_id);

// The entry that holds the user's CurseForge API key.
platform::CredentialEntry curseforge_key_entry();

// The refresh token saved for the account. Fails with "Credential Manager unavailable" when the
// store cannot be reached, and with "Authentication expired. Sign in again." when the entry is
// missing or cannot be read.
Result<std::string> read_refresh_token(platform::CredentialStore& store, std::string_view account_id);

// Saves the token a new sign-in received. Fails with "Credential Manager is unavailable." when
// the store cannot be reached, and with "Could not securely save this session." when it refuses.
Status save_sign_in(platform::CredentialStore& store, std::string_view account_id, std::string_view refresh_token);

// Replaces the saved token with the one a refresh was issued. Any failure: "Could not securely
// refresh this session".
Status store_rotated_refresh_token(platform::CredentialStore& store, std::string_view account_id,
                                   std::string_view refresh_token);

// Deletes the account's saved sign-in; an entry that is already gone counts as deleted. Fails
// with "Credential Manager unavailable" when the store cannot be reached, and with "Could not
// delete the saved session. Please retry." when the deletion fails.
Status delete_saved_sign_in(platform::CredentialStore& store, std::string_view account_id);

}  // namespace tolm::accounts
