#include "accounts/saved_sign_in.h"

#include <algorithm>

#include "accounts/build_configuration.h"
#include "accounts/microsoft_token.h"
#include "accounts/services_chain.h"
#include "base/platform_texts.h"
#include "base/time_text.h"
#include "model/core.h"
#include "model/library.h"

namespace tolm::accounts {

using platform::CredentialOutcome;

namespace {

bool is_listed(model::Core& core, std::string_view account_id) {
  return core.state.with([&](const model::Data& data) {
    return std::any_of(data.accounts.begin(), data.accounts.end(),
                       [&](const model::Account& account) { return account.id == account_id; });
  });
}

// Steps after the chain: the library's copy of the account brought up to date, then saved.
void record_refresh(const Accounts& accounts, model::Core& core, const std::string& id,
                    const MinecraftSession& session) {
  const std::string verified = format_rfc3339(accounts.clock.now());
  const std::vector<std::string> capes = read_capes(session.profile);
  const std::string* name = json_text_member(session.profile, "name");
  core.state.with([&](model::Data& data) {
    for (model::Account& account : data.accounts) {
      if (account.id != id) continue;
      account.verified = verified;
      account.access = session.access;
      account.capes = capes;
      if (name != nullptr) account.name = *name;
      break;
    }
  });
  (void)model::save_state(core);
}

Result<std::string> refresh_microsoft(const Accounts& accounts, model::Core& core, const model::Account& account,
                                      const nlohmann::json& build_config, RefreshCancel cancel) {
  TOLM_ASSIGN_OR_RETURN(const std::string saved, read_refresh_token(accounts.credentials, account.id));
  const std::string client_id = build_config_text(build_config, {"microsoftClientId"});
  TOLM_ASSIGN_OR_RETURN(const network::HttpsClient client, build_sign_in_client());
  const Result<AuthAnswer> answer = post_token_request(
      client,
      {{"client_id", client_id}, {"grant_type", "refresh_token"}, {"refresh_token", saved}, {"scope", kSignInScope}});
  if (!answer.ok()) return fail(kRefreshOffline);
  TOLM_ASSIGN_OR_RETURN(const nlohmann::json tokens, read_auth_response(*answer, kMicrosoftLabel));
  if (const std::string* rotated = json_text_member(tokens, "refresh_token")) {
    TOLM_TRY(store_rotation(accounts, core, account.id, *rotated));
  }
  const std::string* access_token = json_text_member(tokens, "access_token");
  if (access_token == nullptr) return fail(kAuthenticationExpired);
  const ChainRun run{.report_phases = false, .honour_cancel = cancel == RefreshCancel::kHonoured};
  TOLM_ASSIGN_OR_RETURN(MinecraftSession session, xbox_minecraft_login(accounts, core, *access_token, run));
  const std::string* profile_id = json_text_member(session.profile, "id");
  if (profile_id == nullptr || *profile_id != account.uuid) {
    return fail("Account identity changed. Sign in again.");
  }
  record_refresh(accounts, core, account.id, session);
  return std::move(session.access_token);
}

}  // namespace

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
      return fail(platform_texts::text(platform_texts::kSecretStoreUnavailable));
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
      return fail(platform_texts::text(platform_texts::kSecretStoreUnavailableSentence));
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

Status store_rotation(const Accounts& accounts, model::Core& core, std::string_view account_id,
                      std::string_view refresh_token) {
  const KeyedLocks::Held held = accounts.locks->lock(account_id);
  if (!is_listed(core, account_id)) return ok_status();
  return store_rotated_refresh_token(accounts.credentials, account_id, refresh_token);
}

Result<std::string> refresh_session(const Accounts& accounts, model::Core& core, const model::Account& account,
                                    const nlohmann::json& build_config, RefreshCancel cancel) {
  if (account.kind == "offline") return std::string("0");
  if (account.kind != "microsoft") return fail("Unsupported account type.");
  return refresh_microsoft(accounts, core, account, build_config, cancel);
}

Status delete_saved_sign_in(platform::CredentialStore& store, std::string_view account_id) {
  switch (store.remove(sign_in_entry(account_id))) {
    case CredentialOutcome::kOk:
    case CredentialOutcome::kMissing:
      return ok_status();
    case CredentialOutcome::kUnavailable:
      return fail(platform_texts::text(platform_texts::kSecretStoreUnavailable));
    case CredentialOutcome::kFailed:
      break;
  }
  return fail("Could not delete the saved session. Please retry.");
}

}  // namespace tolm::accounts
