// The interactive Microsoft sign-in, run by the sign-in operation on its job thread with the
// busy flag held. It opens the browser, waits for the loopback redirect while polling
// Core.cancel, and walks the Xbox Live and Minecraft services chain, recording "authenticating"
// phases as it goes.
#pragma once

#include "accounts/accounts_service.h"
#include "platform/not_built.h"
#include "platform/result.h"

namespace tolm::model {
struct Core;
}

namespace tolm::accounts {

// How a sign-in ended, besides a failure.
enum class SignInOutcome {
  // The Microsoft account is in the library (added, or replacing the one with its id), selected,
  // and the library saved; its refresh token is in the credential store only.
  kSignedIn,
  // Core.cancel was set while waiting for the browser; nothing changed.
  kCancelled,
};

// Fails with one text: "Sign-in timed out. Try again.", "Microsoft sign-in isn't configured in
// this build. You can use an Offline Profile meanwhile.", "Invalid profile ID", ...
inline Result<SignInOutcome> microsoft_sign_in(const Accounts&, model::Core&) { return not_built(); }

}  // namespace tolm::accounts
