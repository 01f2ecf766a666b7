#include "accounts/oauth_callback.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tolm::accounts {
namespace {
constexpr const char* kNotAuthorized = "Microsoft did not authorize this request.";

constexpr const char* kState = "0123456789abcdef0123456789abcdef";

TEST(Pkce, ChallengeOfTheRfc7636Example) {
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshValuesHaveTheirForms) {
  const auto hex = [](const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const std::string state = new_sign_in_state();
    const std::string verifier = new_code_verifier();
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_TRUE(hex(state) && hex(verifier)) << state << " " << verifier;
    EXPECT_EQ(code_challenge(verifier).size(), 43u);
    seen.insert(state);
    seen.insert(verifier);
  }
  EXPECT_EQ(seen.size(), 16u);
}

TEST(ParseOauthCallback, Table) {
  struct Case {
    std::string target;
    CallbackKind kind;
    std::string text;
  };
  const std::string state = std::string("&state=") + kState;
  const std::string padded = "/?code=abc" + state + "&pad=";
  const std::vector<Case> cases = {
      {"/?code=M.C5_abc" + state, CallbackKind::kCode, "M.C5_abc"},
      {"/?state=" + std::string(kState) + "&code=a%2Fb%20c+d", CallbackKind::kCode, "a/b c d"},
      {"/?code=x&state=0123456789abcdef0123456789abcde%66", CallbackKind::kCode, "x"},
      {"/?code=x" + state + "&session_state=7&&", CallbackKind::kCode, "x"},
      {"/?code=%zz" + state, CallbackKind::kCode, "%zz"},
      {"/", CallbackKind::kRejected, "Invalid callback path."},
      {"?", CallbackKind::kRejected, "Invalid callback path."},
      {"/favicon.ico", CallbackKind::kRejected, "Invalid callback path."},
      {"//?code=x" + state, CallbackKind::kRejected, "Invalid callback path."},
      {padded + std::string(8192 - padded.size(), 'a'), CallbackKind::kCode, "abc"},
      {padded + std::string(8193 - padded.size(), 'a'), CallbackKind::kRejected, "Invalid callback path."},
      {"/?code=x" + state + "&a=\\", CallbackKind::kRejected, "Invalid callback."},
      {"/?code=x" + state + "&a=\x01", CallbackKind::kRejected, "Invalid callback."},
      {"/?code=a&code=b" + state, CallbackKind::kRejected, "Duplicate callback parameter."},
      {"/?code=a" + state + "&extra=1&extra=2", CallbackKind::kRejected, "Duplicate callback parameter."},
      {"/?code=a" + state + state, CallbackKind::kRejected, "Duplicate callback parameter."},
      {"/?code=a", CallbackKind::kRejected, "Invalid sign-in state."},
      {"/?code=a&state=0123456789ABCDEF0123456789ABCDEF", CallbackKind::kRejected, "Invalid sign-in state."},
      {"/?code=a&state=" + std::string(kState) + "+", CallbackKind::kRejected, "Invalid sign-in state."},
      {"/?error=access_denied&error_description=The+user+declined" + state, CallbackKind::kDenied, ""},
      {"/?error=access%5Fdenied&code=x" + state, CallbackKind::kDenied, ""},
      {"/?error=access_denied", CallbackKind::kRejected, "Invalid sign-in state."},
      {"/?error=server_error&code=x" + state, CallbackKind::kRefused, kNotAuthorized},
      {"/?error=" + state, CallbackKind::kRefused, kNotAuthorized},
      {"/?code=" + state, CallbackKind::kRejected, "Authorization code missing."},
      {"/?" + state.substr(1), CallbackKind::kRejected, "Authorization code missing."},
  };
  for (const Case& c : cases) {
    const OAuthCallback result = parse_oauth_callback(c.target, kState);
    EXPECT_EQ(result.kind, c.kind) << c.target.substr(0, 80);
    EXPECT_EQ(result.text, c.text) << c.target.substr(0, 80);
  }
}

TEST(CallbackReply, PagesByteForByte) {
  const std::string head =
      "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><title>TOLM</title><style>body{margin:0;min-height:100vh;display:grid;"
      "place-items:center;background:#F4F3EE;color:#171715;font:16px/1.5 system-ui,'Segoe UI',sans-serif}main{"
      "max-width:28rem;padding:2rem}b{display:block;letter-spacing:.3em;font-size:.8rem;color:#C15F3C;margin-bottom:"
      "1.5rem}h1{font-weight:500;font-size:2rem;margin:0 0 .5rem}p{color:#5f5c55;margin:0}</style><main><b>TOLM</b>"
      "<h1>";
  const auto page = [&](const std::string& status, const std::string& title, const std::string& text) {
    const std::string body = head + title + "</h1><p>" + text + "</p></main></html>";
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Security-Policy: "
           "default-src 'none'; style-src 'unsafe-inline'\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  EXPECT_EQ(callback_reply(CallbackKind::kCode),
            page("200 OK", "You're signed in.", "TOLM is checking your Minecraft profile. You can close this tab."));
  EXPECT_EQ(callback_reply(CallbackKind::kDenied),
            page("200 OK", "Sign-in cancelled.", "Nothing was changed. You can close this tab."));
  for (const CallbackKind kind : {CallbackKind::kRefused, CallbackKind::kRejected}) {
    EXPECT_EQ(callback_reply(kind), page("400 Bad Request", "This sign-in link wasn't accepted.",
                                         "Return to TOLM and choose Sign in with Microsoft again."));
  }
}

}  // namespace
}  // namespace tolm::accounts
