#include "accounts/services_chain.h"

#include <array>
#include <utility>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "model/core.h"
#include "model/progress.h"
#include "network/service_hosts.h"
#include "network/url.h"

namespace tolm::accounts {
namespace {

using network::HttpsClient;
using nlohmann::json;

// More than any answer of these services; a longer body counts as unreadable.
constexpr size_t kAnswerLimit = 1'048'576;

// The whole body, or nothing when it cannot be read or passes the limit.
std::optional<std::string> read_body(network::Response& response) {
  std::string body;
  std::array<char, 16'384> block;
  for (;;) {
    const Result<size_t> n = response.read(block.data(), block.size());
    if (!n.ok()) return std::nullopt;
    if (*n == 0) return body;
    if (body.size() + *n > kAnswerLimit) return std::nullopt;
    body.append(block.data(), *n);
  }
}

// The Xbox user authentication, XSTS and Minecraft login services answer in JSON, so the request
// asks for JSON with "Accept: application/json"; without it the client would send "*/*".
Result<AuthAnswer> post_json(const HttpsClient& client, std::string_view host, std::string_view path,
                             const json& body) {
  return send_auth_request(client, host, path, {{"Accept", "application/json"}}, body.dump(), "application/json");
}

Result<AuthAnswer> get_with_bearer(const HttpsClient& client, std::string_view path, const std::string& token) {
  return send_auth_request(client, network::kMinecraftServicesHost, path, {{"Authorization", "Bearer " + token}}, "",
                           "");
}

std::string xbox_profile_missing() {
  return "Xbox profile missing. Create a profile at " + std::string(network::kXboxSite) + " and try again.";
}

// DisplayClaims.xui[0].uhs.
const std::string* user_hash(const json& answer) {
  const json* xui = json_member(json_member(answer, "DisplayClaims"), "xui");
  if (xui == nullptr || !xui->is_array() || xui->empty()) return nullptr;
  return json_text_member(xui->front(), "uhs");
}

Status check_cancelled(const model::Core& core, ChainRun run) {
  return run.honour_cancel ? model::check_cancelled(core) : ok_status();
}

void report(model::Core& core, ChainRun run, const std::string& message) {
  if (run.report_phases) model::report_phase(core, "", model::Phase::kAuthenticating, message);
}

}  // namespace

Result<HttpsClient> build_sign_in_client() {
  network::ClientOptions options;
  options.user_agent.reset();
  options.connect_timeout = std::chrono::seconds(15);
  options.request_timeout = std::chrono::seconds(30);
  options.total_timeout = std::chrono::seconds(30);
  Result<HttpsClient> client = HttpsClient::build(std::move(options));
  if (!client.ok()) return fail(kCannotInitializeSignIn);
  return client;
}

Result<AuthAnswer> send_auth_request(const HttpsClient& client, std::string_view host, std::string_view path,
                                     network::Headers headers, std::string body, std::string content_type) {
  TOLM_ASSIGN_OR_RETURN(const network::Url url,
                        network::Url::parse("https://" + std::string(host) + std::string(path)));
  network::Request request;
  request.headers = std::move(headers);
  if (!content_type.empty()) {
    request.method = network::Method::kPost;
    request.body = std::move(body);
    request.content_type = std::move(content_type);
  }
  TOLM_ASSIGN_OR_RETURN(network::Response response, client.send(url, request));
  AuthAnswer answer;
  answer.status = response.status();
  if (const std::optional<std::string> text = read_body(response)) answer.body = parse_json(*text);
  return answer;
}

Result<MinecraftSession> xbox_minecraft_login(const Accounts& accounts, model::Core& core,
                                              std::string_view microsoft_token, ChainRun run) {
  TOLM_TRY(check_cancelled(core, run));
  report(core, run, "Connecting to Xbox");
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_sign_in_client());

  const json user_request = {
      {"Properties",
       {{"AuthMethod", "RPS"},
        {"RpsTicket", "d=" + std::string(microsoft_token)},
        {"SiteName", network::kXboxUserAuthHost}}},
      {"RelyingParty", network::kXboxRelyingParty},
      {"TokenType", "JWT"},
  };
  const Result<AuthAnswer> user_answer =
      post_json(client, network::kXboxUserAuthHost, "/user/authenticate", user_request);
  if (!user_answer.ok()) return fail("Xbox service is unavailable.");
  TOLM_ASSIGN_OR_RETURN(const json user, read_auth_response(*user_answer, kXboxLabel));
  const std::string* user_token = json_text_member(user, "Token");
  if (user_token == nullptr) return fail("Xbox token missing");

  const json xsts_request = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({*user_token})}}},
      {"RelyingParty", network::kMinecraftRelyingParty},
      {"TokenType", "JWT"},
  };
  const Result<AuthAnswer> xsts_answer = post_json(client, network::kXstsHost, "/xsts/authorize", xsts_request);
  if (!xsts_answer.ok()) return fail("Xbox authorization service is unavailable.");
  TOLM_ASSIGN_OR_RETURN(const json xsts, read_auth_response(*xsts_answer, kXstsLabel));
  const std::string* uhs = user_hash(xsts);
  if (uhs == nullptr) return fail(xbox_profile_missing());
  const std::string* xsts_token = json_text_member(xsts, "Token");
  if (xsts_token == nullptr) return fail("Xbox authorization token missing");

  TOLM_TRY(check_cancelled(core, run));
  report(core, run, "Checking Minecraft access");
  const json login_request = {{"identityToken", "XBL3.0 x=" + *uhs + ";" + *xsts_token}};
  const Result<AuthAnswer> login_answer =
      post_json(client, network::kMinecraftServicesHost, "/authentication/login_with_xbox", login_request);
  if (!login_answer.ok()) return fail("Minecraft sign-in service is unavailable.");
  TOLM_ASSIGN_OR_RETURN(const json login, read_auth_response(*login_answer, kMinecraftLabel));
  const std::string* access_token = json_text_member(login, "access_token");
  if (access_token == nullptr) return fail("Minecraft token missing");
  TOLM_TRY(check_cancelled(core, run));

  json entitlements = nullptr;
  if (const Result<AuthAnswer> answer = get_with_bearer(client, "/entitlements/mcstore", *access_token); answer.ok()) {
    entitlements = read_auth_response(*answer, kEntitlementsLabel).value_or(nullptr);
  }

  const Result<AuthAnswer> profile_answer = get_with_bearer(client, "/minecraft/profile", *access_token);
  if (!profile_answer.ok()) return fail("Could not fetch Minecraft profile.");
  if (profile_answer->status == 404) return check_entitlements(entitlements, false).failure();
  TOLM_ASSIGN_OR_RETURN(json profile, read_auth_response(*profile_answer, kProfileLabel));
  TOLM_ASSIGN_OR_RETURN(std::string access, check_entitlements(entitlements, true));

  if (accounts.cache_profile_skin) accounts.cache_profile_skin(core, profile);
  TOLM_TRY(check_cancelled(core, run));
  return MinecraftSession{*access_token, std::move(profile), std::move(access)};
}

}  // namespace tolm::accounts
