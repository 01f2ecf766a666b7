// The pieces of the browser sign-in that need no network: the PKCE values (RFC 7636, S256), the
// reading of the redirect that reaches the loopback listener, and the small page each browser
// request is answered with. Pure functions (the random ones read the kernel's generator); any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace tolm::accounts {

inline constexpr const char* kNotAuthorized = "Microsoft did not authorize this request.";

// A fresh random UUID version 4 as 32 lower-case hexadecimal digits: the `state` of a sign-in.
std::string new_sign_in_state();
// Two of them joined: the 64-character code verifier.
std::string new_code_verifier();
// The code challenge of a verifier: SHA-256 of its bytes in URL-safe Base64 without padding.
std::string code_challenge(std::string_view verifier);

enum class CallbackKind {
  kCode,      // `text` is the authorization code (never empty)
  kDenied,    // the player declined ("access_denied")
  kRefused,   // another `error`: the sign-in fails with `text` (kNotAuthorized)
  kRejected,  // anything else: `text` answers this request only, and the wait goes on
};

struct OAuthCallback {
  CallbackKind kind = CallbackKind::kRejected;
  std::string text;
};

// Reads a request target of the listener against the expected `state`, in order: the target
// must be 2 to 8192 bytes and start with "/?" ("Invalid callback path."); it must parse as the
// path and query of http://localhost ("Invalid callback."); its query is decoded as form pairs
// (percent escapes and "+"), a name given twice failing with "Duplicate callback parameter.";
// `state` must be present and equal ("Invalid sign-in state."); then `error` "access_denied" is
// kDenied and any other `error` kRefused; then a missing or empty `code` is "Authorization
// code missing.". Other parameters are ignored.
OAuthCallback parse_oauth_callback(std::string_view target, std::string_view expected_state);

// The whole HTTP/1.1 answer to a browser request whose callback read as `kind`: 200 with the
// signed-in page for kCode, 200 with the cancelled page for kDenied, 400 with the page of a link
// that was not accepted otherwise; closing headers, no caching, a content security policy that
// admits nothing but the inline style.
std::string callback_reply(CallbackKind kind);

}  // namespace tolm::accounts
