// The accounts module's service object.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/keyed_locks.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/loopback.h"

namespace tolm::model {
struct Core;
}

namespace tolm::accounts {

// Refreshes the avatar cache of a Minecraft profile answer; what it answers is of no concern to
// the services chain, which calls it after every successful profile read. The skins module
// owns the cache, above this one, so the program passes it in.
using ProfileSkinCache = std::function<void(model::Core& core, const nlohmann::json& profile)>;

// The waits of the browser sign-in. The program keeps the defaults; tests shorten them.
struct SignInTimings {
  // The longest wait for the browser's redirect.
  std::chrono::milliseconds callback_wait{300'000};
  // How long the listener is left between two looks at the cancel flag while nothing arrives.
  std::chrono::milliseconds poll{100};
  // The longest a browser request may take to arrive, and each read and write of it.
  std::chrono::milliseconds request{2'000};
};

// What sign-in and the players' sessions work with: the credential store of the saved
// sign-ins, the clock that stamps a verified account and times the wait for the browser, the
// loopback listener of the redirect, the avatar cache refresh and the locks of the accounts.
// Built once by the program; everything referred to outlives it.
struct Accounts {
  platform::CredentialStore& credentials;
  const platform::Clock& clock;
  const platform::Loopback& loopback;
  ProfileSkinCache cache_profile_skin;
  SignInTimings sign_in{};
  // One lock per account id, taken around the two changes that must not interleave for one
  // account: its removal (the saved sign-in deleted, then the account dropped from the library)
  // and the storing of a rotated refresh token (the account found still listed, then the token
  // stored). Without it a refresh could store a live token for an account just removed.
  std::shared_ptr<KeyedLocks> locks = std::make_shared<KeyedLocks>();
};

}  // namespace tolm::accounts
