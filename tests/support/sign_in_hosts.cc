#include "support/sign_in_hosts.h"

#include <openssl/evp.h>

#include <algorithm>

#include "support/skin_hosts.h"

namespace tolm::testing {
namespace {

using nlohmann::json;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_part(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> names_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  return names;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return "";
}

json body_json(const LoggedRequest& request) {
  json value = json::parse(request.body, nullptr, false);
  return value.is_discarded() ? json(nullptr) : value;
}

Reply json_reply(int status, const json& body) {
  Reply reply = Reply::text(status, body.dump());
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

// Whether a request to the Xbox and Minecraft sign-in services asks for the JSON they answer in,
// with "Accept: application/json".
bool accepts_json(const LoggedRequest& request) { return request.header("Accept") == "application/json"; }

Reply refused(const std::string& problem) { return json_reply(400, {{"error", "test_check"}, {"detail", problem}}); }

}  // namespace

json sign_in_build_config(std::string_view client_id) { return {{"schema", 1}, {"microsoftClientId", client_id}}; }

json minecraft_profile(std::string_view id, std::string_view name) {
  return {{"id", id}, {"name", name}, {"skins", json::array()}, {"capes", json::array()}};
}

model::Account signed_in_account() {
  model::Account account;
  account.id = kProfileId;
  account.name = kProfileName;
  account.kind = "microsoft";
  account.uuid = kProfileId;
  account.verified = "2025-01-01T00:00:00+00:00";
  account.access = "Java Edition";
  return account;
}

void add_signed_in_account(model::Core& core, FakeCredentialStore& store) {
  core.state.with([](model::Data& data) {
    data.accounts.push_back(signed_in_account());
    data.selected_account = kProfileId;
  });
  store.put({"TOLM", kProfileId}, kSavedRefreshToken);
}

std::string pkce_s256(std::string_view verifier) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
  std::string text = base64(std::string_view(reinterpret_cast<const char*>(digest), length));
  std::erase(text, '=');
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = piece.find('=');
    pairs.emplace_back(decode_part(piece.substr(0, equals)),
                       equals == std::string_view::npos ? "" : decode_part(piece.substr(equals + 1)));
  }
  return pairs;
}

FakeSignInServices::FakeSignInServices(FakeServices& services, std::string client_id)
    : client_id_(std::move(client_id)) {
  services.on(kLoginHost, kAuthorizePath, [this](const LoggedRequest& r) { return authorize(r); });
  services.on(kLoginHost, kTokenPath, [this](const LoggedRequest& r) { return token(r); });
  services.on(kXboxHost, kUserAuthPath, [this](const LoggedRequest& r) { return user_auth(r); });
  services.on(kXstsHost, kXstsPath, [this](const LoggedRequest& r) { return xsts(r); });
  services.on(kMinecraftHost, kLoginPath, [this](const LoggedRequest& r) { return login(r); });
  services.on(kMinecraftHost, kEntitlementsPath,
              [this](const LoggedRequest& r) { return bearer(r, script().entitlements); });
  services.on(kMinecraftHost, kProfilePath, [this](const LoggedRequest& r) { return bearer(r, script().profile); });
}

void FakeSignInServices::set_script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

FakeSignInServices::Script FakeSignInServices::script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

std::vector<std::string> FakeSignInServices::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<std::string> FakeSignInServices::redirect_uris() const {
  std::lock_guard lock(mutex_);
  return redirect_uris_;
}

bool FakeSignInServices::check(bool ok, const std::string& problem) {
  if (!ok) {
    std::lock_guard lock(mutex_);
    problems_.push_back(problem);
  }
  return ok;
}

Reply FakeSignInServices::authorize(const LoggedRequest& request) {
  const auto query = decode_form(request.query);
  const std::string redirect = value_of(query, "redirect_uri");
  std::string code;
  {
    std::lock_guard lock(mutex_);
    code = "M.C5_code" + std::to_string(++issued_);
    codes_.push_back({code, {value_of(query, "code_challenge"), redirect}});
    redirect_uris_.push_back(redirect);
  }
  return Reply::redirect(302, redirect + "?code=" + code + "&state=" + value_of(query, "state"));
}

Reply FakeSignInServices::token(const LoggedRequest& request) {
  const Script now = script();
  const auto fields = decode_form(request.body);
  const std::string grant = value_of(fields, "grant_type");
  if (!check(!request.header("User-Agent"), "token: a user agent was sent") ||
      !check(request.header("Content-Type") == "application/x-www-form-urlencoded", "token: not a form") ||
      !check(value_of(fields, "client_id") == client_id_, "token: client_id " + value_of(fields, "client_id"))) {
    return refused("token");
  }
  if (grant == "authorization_code") {
    const std::vector<std::string> expected = {"client_id", "grant_type", "code", "redirect_uri", "code_verifier"};
    if (!check(names_of(fields) == expected, "code grant: fields " + request.body)) return refused("fields");
    std::optional<std::pair<std::string, std::string>> issued;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [code, values] : codes_) {
        if (code == value_of(fields, "code")) issued = values;
      }
      redirect_uris_.push_back(value_of(fields, "redirect_uri"));
    }
    if (!check(issued.has_value(), "code grant: unknown code") ||
        !check(pkce_s256(value_of(fields, "code_verifier")) == issued->first, "code grant: verifier") ||
        !check(value_of(fields, "redirect_uri") == issued->second, "code grant: redirect_uri")) {
      return json_reply(400, {{"error", "invalid_grant"}, {"error_description", "AADSTS70000: bad code"}});
    }
    return json_reply(200, {{"access_token", now.microsoft_token},
                            {"refresh_token", now.code_refresh_token},
                            {"token_type", "bearer"},
                            {"expires_in", 3600}});
  }
  const std::vector<std::string> expected = {"client_id", "grant_type", "refresh_token", "scope"};
  if (!check(grant == "refresh_token" && names_of(fields) == expected, "refresh grant: fields " + request.body) ||
      !check(value_of(fields, "scope") == "XboxLive.signin offline_access", "refresh grant: scope") ||
      !check(value_of(fields, "refresh_token") == now.expected_refresh_token, "refresh grant: token")) {
    return json_reply(400, {{"error", "invalid_grant"}, {"error_description", "AADSTS70008: expired"}});
  }
  json answer = {{"access_token", now.microsoft_token}, {"token_type", "bearer"}, {"expires_in", 3600}};
  if (now.rotated) answer["refresh_token"] = *now.rotated;
  return json_reply(200, answer);
}

Reply FakeSignInServices::user_auth(const LoggedRequest& request) {
  const Script now = script();
  const json expected = {
      {"Properties", {{"AuthMethod", "RPS"}, {"RpsTicket", "d=" + now.microsoft_token}, {"SiteName", kXboxHost}}},
      {"RelyingParty", "http://auth.xboxlive.com"},
      {"TokenType", "JWT"}};
  if (!check(!request.header("User-Agent"), "xbox: a user agent was sent") ||
      !check(accepts_json(request), "xbox: Accept " + request.header("Accept").value_or("(none)")) ||
      !check(request.body == expected.dump(), "xbox: body " + request.body)) {
    return refused("xbox");
  }
  return json_reply(200, {{"Token", now.user_token}, {"DisplayClaims", {{"xui", {{{"uhs", now.uhs}}}}}}});
}

Reply FakeSignInServices::xsts(const LoggedRequest& request) {
  const Script now = script();
  const json expected = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", {now.user_token}}}},
                         {"RelyingParty", "rp://api.minecraftservices.com/"},
                         {"TokenType", "JWT"}};
  if (!check(accepts_json(request), "xsts: Accept " + request.header("Accept").value_or("(none)")) ||
      !check(request.body == expected.dump(), "xsts: body " + request.body)) {
    return refused("xsts");
  }
  return json_reply(200, {{"Token", now.xsts_token}, {"DisplayClaims", {{"xui", {{{"uhs", now.uhs}}}}}}});
}

Reply FakeSignInServices::login(const LoggedRequest& request) {
  const Script now = script();
  const json body = body_json(request);
  const json expected = {{"identityToken", "XBL3.0 x=" + now.uhs + ";" + now.xsts_token}};
  if (!check(accepts_json(request), "minecraft login: Accept " + request.header("Accept").value_or("(none)")) ||
      !check(body == expected, "minecraft login: body " + request.body)) {
    return refused("login");
  }
  return json_reply(200, {{"access_token", now.minecraft_token}, {"token_type", "Bearer"}, {"expires_in", 86400}});
}

Reply FakeSignInServices::bearer(const LoggedRequest& request, const json& answer) {
  const std::string expected = "Bearer " + script().minecraft_token;
  if (!check(request.header("Authorization") == expected, "minecraft: bearer of " + request.path)) {
    return json_reply(401, json::object());
  }
  return json_reply(200, answer);
}

}  // namespace tolm::testing
