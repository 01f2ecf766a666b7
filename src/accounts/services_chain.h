// The Xbox Live and Minecraft services chain: a Microsoft access token becomes a Minecraft
// session through the Xbox Live user token, the XSTS token for the Minecraft services, the
// Minecraft login, the store entitlements and the profile. The same chain serves the sign-in
// and every session refresh; it keeps nothing between runs, and its one lasting effect is the
// profile's avatar cache, refreshed through Accounts::cache_profile_skin.
//
// Every call blocks the calling thread on the network; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "accounts/accounts_service.h"
#include "accounts/auth_response.h"
#include "base/result.h"
#include "network/https_client.h"

namespace tolm::model {
struct Core;
}

namespace tolm::accounts {

inline constexpr const char* kCannotInitializeSignIn = "Cannot initialize sign-in.";

// The Minecraft services' answer to one run of the chain; in memory only, never stored.
struct MinecraftSession {
  std::string access_token;  // the bearer of the Minecraft services, and the game's access token
  nlohmann::json profile;    // the profile answer: id, name, skins, capes
  std::string access;        // "Java Edition", "Xbox Game Pass" or "Java profile"
};

// The client of every sign-in request: https only through the network module, no redirect
// followed (a 3xx is answered as it is), 15 s to connect, 30 s for a whole request, and no user
// agent. A new one for each token request and each run of the chain. Fails with
// kCannotInitializeSignIn.
Result<network::HttpsClient> build_sign_in_client();

// POST of `body` (already encoded, of `content_type`) or, for an empty content type, a GET, to
// "https://<host><path>" with `headers`; the answer's body is read whole (at most 1 MiB) and
// parsed, an unreadable or oversized body counting as none. Fails, with a text for the caller
// to replace, when the request cannot be sent or no answer arrives.
Result<AuthAnswer> send_auth_request(const network::HttpsClient& client, std::string_view host, std::string_view path,
                                     network::Headers headers, std::string body, std::string content_type);

// What one run of the chain may do to the operation around it. The sign-in is that operation:
// the chain records its two phases and stops at a cancel. A session refresh runs inside another
// op, which owns the record and ends it, so it records no phase of its own; and a skin operation
// holds no runner, so a cancel, meant for the long operation that may run beside it, is not its
// to honour.
struct ChainRun {
  bool report_phases = true;
  bool honour_cancel = true;
};

// The five requests in order; with `run.report_phases` reporting "authenticating" "Connecting to
// Xbox" and then "Checking Minecraft access", with `run.honour_cancel` stopping at Core.cancel
// before the first request, after the XSTS step, after the Minecraft login and at the end
// (model::kCancelled). Each step fails with its "... is unavailable." text when it cannot be
// sent, read_auth_response's message for its answer, or the text of a missing token ("Xbox
// token missing", the Xbox profile message, "Xbox authorization token missing", "Minecraft
// token missing"); a failed entitlements request counts as no entitlements; a profile answered
// 404 fails with check_entitlements' message for a missing profile, "Could not fetch Minecraft
// profile." when it cannot be sent. The token goes into no message.
Result<MinecraftSession> xbox_minecraft_login(const Accounts& accounts, model::Core& core,
                                              std::string_view microsoft_token, ChainRun run = {});

}  // namespace tolm::accounts
