#include "accounts/saved_sign_in.h"

namespace tolm::accounts {

using platform::CredentialOutcome;

platform::CredentialEntry sign_in_entry(std::string_view account_id) {
  return {std::string(kCredentialService), std::string(account_id)};
}

platform::CredentialEntry curseforge_key_entry() {
  return {std::string(kCredentialService), std::string(kCurseforgeKeyUser)};
}

Result<std::string> read_refresh_token(platform::CredentialStore& store, std::string_view account_id) {
  platform::SecretRead read = store.read(sign_in_entry(account_id));
  switch (read.outcome) {
    case CredentialOutcome::kOk:
      return std::move(read.secret);
    case CredentialOutcome::kUnavailable:
      return fail("Credential Manager unavailable");
    case CredentialOutcome::kMissing:
    case CredentialOutcome::kFailed:
      break;
  }
  return fail("Authentication expired. Sign in again.");
}

Status save_sign_in(platform::CredentialStore& store, std::string_view account_id, std::string_view refresh_token) {
  switch (store.store(sign_in_entry(account_id), refresh_token)) {
    case CredentialOutcome::kOk:
      return ok_status();
    case CredentialOutcome::kUnavailable:
      return fail("Credential Manager is unavailable.");
    case CredentialOutcome::kMissing:
    case CredentialOutcome::kFailed:
      break;
  }
  return fail("Could not securely save this session.");
}

Status store_rotated_refresh_token(platform::CredentialStore& store, std::string_view account_id,
                                   std::string_view refresh_token) {
  if (store.store(sign_in_entry(account_id), refresh_token) != CredentialOutcome::kOk) {
    return fail("Could not securely refresh this session");
  }
  return ok_status();
}

Status delete_saved_sign_in(platform::CredentialStore& store, std::string_view account_id) {
  switch (store.remove(sign_in_entry(account_id))) {
    case CredentialOutcome::kOk:
    case CredentialOutcome::kMissing:
      return ok_status();
    case CredentialOutcome::kUnavailable:
      return fail("Credential Manager unavailable");
    case CredentialOutcome::kFailed:
      break;
  }
  return fail("Could not delete the saved session. Please retry.");
}

}  // namespace tolm::accounts
