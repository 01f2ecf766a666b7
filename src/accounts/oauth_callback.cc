#include "accounts/oauth_callback.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "base/percent_decoding.h"
#include "base/uuid.h"
#include "network/url.h"

namespace tolm::accounts {
namespace {

constexpr size_t kShortestTarget = 2;
constexpr size_t kLongestTarget = 8192;

constexpr std::string_view kPageHead =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width\"><title>TOLM</title><style>body{margin:0;min-height:100vh;display:grid;place-"
    "items:center;background:#F4F3EE;color:#171715;font:16px/1.5 system-ui,'Segoe UI',sans-serif}main{max-width:"
    "28rem;padding:2rem}b{display:block;letter-spacing:.3em;font-size:.8rem;color:#C15F3C;margin-bottom:1.5rem}h1{"
    "font-weight:500;font-size:2rem;margin:0 0 .5rem}p{color:#5f5c55;margin:0}</style><main><b>TOLM</b><h1>";

std::string plain_uuid() {
  std::string text = new_uuid_v4();
  std::erase(text, '-');
  return text;
}

// The form pairs of a query; nothing when a name occurs twice.
std::optional<std::map<std::string, std::string>> form_pairs(std::string_view query) {
  std::map<std::string, std::string> pairs;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    std::string name = form_decode(piece.substr(0, equals));
    std::string value = equals == std::string_view::npos ? "" : form_decode(piece.substr(equals + 1));
    if (!pairs.emplace(std::move(name), std::move(value)).second) return std::nullopt;
  }
  return pairs;
}

OAuthCallback rejected(std::string message) { return {CallbackKind::kRejected, std::move(message)}; }

}  // namespace

std::string new_sign_in_state() { return plain_uuid(); }
std::string new_code_verifier() { return plain_uuid() + plain_uuid(); }

std::string code_challenge(std::string_view verifier) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when the library cannot allocate or lacks SHA-256: a broken installation.
  if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    std::fputs("SHA-256 digest unavailable\n", stderr);
    std::abort();
  }
  std::array<unsigned char, 48> encoded{};
  const int written = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  std::string text(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(written));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

OAuthCallback parse_oauth_callback(std::string_view target, std::string_view expected_state) {
  if (target.size() < kShortestTarget || target.size() > kLongestTarget || !target.starts_with("/?")) {
    return rejected("Invalid callback path.");
  }
  const Result<network::Url> url = network::Url::parse("http://localhost" + std::string(target));
  if (!url.ok()) return rejected("Invalid callback.");
  const std::optional<std::map<std::string, std::string>> pairs = form_pairs(url->query().value_or(""));
  if (!pairs) return rejected("Duplicate callback parameter.");
  const auto state = pairs->find("state");
  if (state == pairs->end() || state->second != expected_state) return rejected("Invalid sign-in state.");
  const auto error = pairs->find("error");
  if (error != pairs->end()) {
    if (error->second == "access_denied") return {CallbackKind::kDenied, ""};
    return {CallbackKind::kRefused, kNotAuthorized};
  }
  const auto code = pairs->find("code");
  if (code == pairs->end() || code->second.empty()) return rejected("Authorization code missing.");
  return {CallbackKind::kCode, code->second};
}

std::string callback_reply(CallbackKind kind) {
  std::string_view status = "200 OK";
  std::string_view title = "You're signed in.";
  std::string_view text = "TOLM is checking your Minecraft profile. You can close this tab.";
  if (kind == CallbackKind::kDenied) {
    title = "Sign-in cancelled.";
    text = "Nothing was changed. You can close this tab.";
  } else if (kind != CallbackKind::kCode) {
    status = "400 Bad Request";
    title = "This sign-in link wasn't accepted.";
    text = "Return to TOLM and choose Sign in with Microsoft again.";
  }
  std::string body(kPageHead);
  body.append(title).append("</h1><p>").append(text).append("</p></main></html>");
  std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n";
  reply += "Content-Type: text/html; charset=utf-8\r\n";
  reply += "Cache-Control: no-store\r\n";
  reply += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n";
  reply += "Connection: close\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return reply + body;
}

}  // namespace tolm::accounts
