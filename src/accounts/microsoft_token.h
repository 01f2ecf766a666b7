// Microsoft's identity platform for personal accounts, as the sign-in and the session refresh
// reach it: the authorization address opened in the browser and the token endpoint, whose form
// requests both of them send. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/auth_response.h"
#include "base/result.h"
#include "network/https_client.h"

namespace tolm::accounts {

inline constexpr std::string_view kAuthorizePath = "/consumers/oauth2/v2.0/authorize";
inline constexpr std::string_view kTokenPath = "/consumers/oauth2/v2.0/token";
inline constexpr std::string_view kSignInScope = "XboxLive.signin offline_access";

using FormFields = std::vector<std::pair<std::string_view, std::string_view>>;

// "name=value&..." in the given order, each name and value form-encoded: RFC 3986's unreserved
// characters as they are, a space as "+", every other byte as %XX. Pure.
std::string form_encode_fields(const FormFields& fields);

// POST of `fields` as application/x-www-form-urlencoded to the token endpoint. Fails, with a
// text for the caller to replace, when it cannot be sent or no answer arrives.
Result<AuthAnswer> post_token_request(const network::HttpsClient& client, const FormFields& fields);

}  // namespace tolm::accounts
