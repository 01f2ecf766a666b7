#include "accounts/sign_in.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/build_configuration.h"
#include "accounts/microsoft_token.h"
#include "accounts/oauth_callback.h"
#include "accounts/saved_sign_in.h"
#include "accounts/services_chain.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "model/core.h"
#include "model/library.h"
#include "model/progress.h"
#include "network/service_hosts.h"

namespace tolm::accounts {
namespace {

using model::Phase;
using nlohmann::json;

// Reading a browser request stops once more than this many bytes are in.
constexpr size_t kRequestLimit = 8191;
constexpr size_t kReadBlock = 1024;

// The values of one attempt that both requests to Microsoft carry.
struct Attempt {
  std::string client_id;
  std::string redirect_uri;
  std::string state = new_sign_in_state();
  std::string verifier = new_code_verifier();
};

std::string authorize_address(const Attempt& attempt) {
  const std::string challenge = code_challenge(attempt.verifier);
  return "https://" + std::string(network::kMicrosoftLoginHost) + std::string(kAuthorizePath) + "?" +
         form_encode_fields({{"client_id", attempt.client_id},
                             {"response_type", "code"},
                             {"redirect_uri", attempt.redirect_uri},
                             {"response_mode", "query"},
                             {"scope", kSignInScope},
                             {"state", attempt.state},
                             {"code_challenge", challenge},
                             {"code_challenge_method", "S256"},
                             {"prompt", "select_account"}});
}

Result<std::unique_ptr<platform::LoopbackListener>> open_listener(const platform::Loopback& loopback) {
  platform::ListenResult bound = loopback.listen(kSignInPort);
  if (!bound.listener && bound.failure == platform::ListenFailure::kCannotBind) bound = loopback.listen(0);
  if (bound.listener) return std::move(bound.listener);
  if (bound.failure == platform::ListenFailure::kCannotBind) {
    return fail("Could not create the secure sign-in callback.");
  }
  return fail(std::move(bound.text));
}

// The bytes of one browser request: until more than kRequestLimit bytes, the time allowed, or
// the end of its head, whichever comes first; a read error or the end of the stream stops too.
Result<std::string> read_request(const Accounts& accounts, const model::Core& core,
                                 platform::LoopbackConnection& connection) {
  const auto started = accounts.clock.monotonic();
  std::string bytes;
  std::array<char, kReadBlock> block;
  for (;;) {
    if (bytes.size() > kRequestLimit) break;
    if (accounts.clock.monotonic() - started >= accounts.sign_in.request) break;
    if (bytes.size() >= 4 && bytes.find("\r\n\r\n") != std::string::npos) break;
    TOLM_TRY(model::check_cancelled(core));
    const Result<size_t> n = connection.read(block.data(), block.size());
    if (!n.ok() || *n == 0) break;
    bytes.append(block.data(), *n);
  }
  return bytes;
}

// The words of the request line, split at white space.
std::vector<std::string> request_line_words(const std::string& bytes) {
  const std::string text = decode_utf8_lossy(bytes);
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r\v\f", at);
    if (start == std::string_view::npos) break;
    const size_t end = line.find_first_of(" \t\r\v\f", start);
    words.emplace_back(line.substr(start, end - start));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

// Serves browser requests until one brings the code (answered with it), the player declines or
// Core.cancel is seen (nothing), or the wait fails.
Result<std::optional<std::string>> wait_for_code(const Accounts& accounts, const model::Core& core,
                                                 platform::LoopbackListener& listener, const std::string& state) {
  const auto started = accounts.clock.monotonic();
  for (;;) {
    if (core.cancel.load()) return std::optional<std::string>();
    if (accounts.clock.monotonic() - started > accounts.sign_in.callback_wait) {
      return fail("Sign-in timed out. Try again.");
    }
    Result<std::unique_ptr<platform::LoopbackConnection>> accepted = listener.accept(accounts.sign_in.poll);
    if (!accepted.ok()) return fail("Sign-in callback failed.");
    if (*accepted == nullptr) continue;
    platform::LoopbackConnection& connection = **accepted;
    TOLM_TRY(connection.set_timeouts(accounts.sign_in.request));
    TOLM_ASSIGN_OR_RETURN(const std::string bytes, read_request(accounts, core, connection));
    const std::vector<std::string> words = request_line_words(bytes);
    if (words.empty() || words[0] != "GET") continue;  // closed without an answer
    const OAuthCallback callback = parse_oauth_callback(words.size() > 1 ? words[1] : "", state);
    connection.write_all(callback_reply(callback.kind));
    switch (callback.kind) {
      case CallbackKind::kCode:
        return std::optional<std::string>(callback.text);
      case CallbackKind::kDenied:
        return std::optional<std::string>();
      case CallbackKind::kRefused:
        return fail(callback.text);
      case CallbackKind::kRejected:
        break;
    }
  }
}

// The account of a signed-in profile, stamped now.
Result<model::Account> account_of(const Accounts& accounts, const MinecraftSession& session) {
  const std::string* id = json_text_member(session.profile, "id");
  if (id == nullptr) return fail("Profile ID missing");
  if (!parse_uuid(*id)) return fail("Invalid profile ID");
  const std::string* name = json_text_member(session.profile, "name");
  if (name == nullptr) return fail("Profile name missing");
  model::Account account;
  account.id = *id;
  account.name = *name;
  account.kind = "microsoft";
  account.uuid = *id;
  account.verified = format_rfc3339(accounts.clock.now());
  account.access = session.access;
  account.capes = read_capes(session.profile);
  return account;
}

// After the browser: the code traded for tokens, the chain, the token stored, the library
// changed and saved.
Status complete_sign_in(const Accounts& accounts, model::Core& core, const Attempt& attempt, const std::string& code) {
  TOLM_TRY(model::check_cancelled(core));
  TOLM_ASSIGN_OR_RETURN(const network::HttpsClient client, build_sign_in_client());
  const Result<AuthAnswer> answer = post_token_request(client, {{"client_id", attempt.client_id},
                                                                {"grant_type", "authorization_code"},
                                                                {"code", code},
                                                                {"redirect_uri", attempt.redirect_uri},
                                                                {"code_verifier", attempt.verifier}});
  if (!answer.ok()) return fail("Microsoft token service is unavailable.");
  TOLM_ASSIGN_OR_RETURN(const json tokens, read_auth_response(*answer, kMicrosoftLabel));
  const std::string* access_token = json_text_member(tokens, "access_token");
  if (access_token == nullptr) return fail("Microsoft token missing");
  TOLM_ASSIGN_OR_RETURN(const MinecraftSession session, xbox_minecraft_login(accounts, core, *access_token));
  TOLM_ASSIGN_OR_RETURN(const model::Account account, account_of(accounts, session));
  TOLM_TRY(model::check_cancelled(core));
  const std::string* refresh_token = json_text_member(tokens, "refresh_token");
  if (refresh_token == nullptr) return fail("No refresh token received");
  TOLM_TRY(save_sign_in(accounts.credentials, account.id, *refresh_token));
  core.state.with([&](model::Data& data) {
    std::erase_if(data.accounts, [&](const model::Account& existing) { return existing.id == account.id; });
    data.accounts.push_back(account);
    data.selected_account = account.id;
  });
  return model::save_state(core);
}

}  // namespace

void focus_main_window(model::Core& core) {
  if (!core.shell || !core.shell->window_exists()) return;
  (void)core.shell->show_window();
}

Result<SignInOutcome> microsoft_sign_in(const Accounts& accounts, model::Core& core, const json& build_config) {
  Attempt attempt;
  TOLM_ASSIGN_OR_RETURN(attempt.client_id, sign_in_client_id(build_config));
  model::report_phase(core, "", Phase::kAuthenticating, "Opening browser");
  TOLM_ASSIGN_OR_RETURN(std::unique_ptr<platform::LoopbackListener> listener, open_listener(accounts.loopback));
  attempt.redirect_uri = "http://localhost:" + std::to_string(listener->port()) + "/";
  if (!core.shell) return fail("No desktop browser available");
  if (!core.shell->open_uri(authorize_address(attempt)).ok()) return fail("Could not open your browser.");
  model::report_phase(core, "", Phase::kAuthenticating, "Waiting for Microsoft sign-in");

  const Result<std::optional<std::string>> code = wait_for_code(accounts, core, *listener, attempt.state);
  listener.reset();
  if (!code.ok()) return code.failure();
  if (!code->has_value()) return SignInOutcome::kCancelled;
  focus_main_window(core);
  TOLM_TRY(complete_sign_in(accounts, core, attempt, **code));
  return SignInOutcome::kSignedIn;
}

}  // namespace tolm::accounts
