// The interactive Microsoft sign-in, run by the sign-in operation on its job thread with the
// busy flag held. It opens the authorization page in the default browser (OAuth 2.0 code flow
// with PKCE), waits for the redirect on a loopback listener of its own while polling
// Core.cancel, trades the code for tokens, walks the Xbox Live and Minecraft services chain,
// and keeps the refresh token in the credential store only, recording "authenticating" phases
// as it goes.
#pragma once

#include <nlohmann/json.hpp>

#include "accounts/accounts_service.h"
#include "base/result.h"

namespace tolm::model {
struct Core;
}

namespace tolm::accounts {

// The port the listener asks for first; when it is taken, any free port.
inline constexpr uint16_t kSignInPort = 8400;

// How a sign-in ended, besides a failure.
enum class SignInOutcome {
  // The Microsoft account is in the library (appended, replacing any with its id), selected,
  // and the library saved; its refresh token is in the credential store only.
  kSignedIn,
  // The player declined in the browser, or Core.cancel was set while waiting for it; nothing
  // changed.
  kCancelled,
};

// The whole flow. `build_config` gives the client id; an empty one fails with
// sign_in_client_id's message before any listener or browser. Fails with one text: "Could not
// create the secure sign-in callback.", "No desktop browser available" (Core has no shell),
// "Could not open your browser.", "Sign-in timed out. Try again.", "Sign-in callback failed.",
// kNotAuthorized, "Microsoft token service is unavailable.", read_auth_response's messages,
// "Microsoft token missing", the chain's messages, "Profile ID missing", "Invalid profile ID",
// "Profile name missing", "No refresh token received", save_sign_in's messages, model::kCancelled
// (a cancel after the browser answered), or the save's message (the account then stays in
// memory and its token stored). The listener is closed on every path; once the browser has
// answered, the launcher window is brought forward. Blocks the calling thread throughout.
Result<SignInOutcome> microsoft_sign_in(const Accounts& accounts, model::Core& core,
                                        const nlohmann::json& build_config);

// Brings window "main" forward (shown, unminimised, focused); nothing without a shell or a
// window, and failures are ignored.
void focus_main_window(model::Core& core);

}  // namespace tolm::accounts
