// The accounts module's service object.
#pragma once

#include "network/shared_client.h"
#include "platform/clock.h"
#include "platform/credential_store.h"

namespace tolm::accounts {

// What sign-in and the players' sessions work with: the shared HTTPS client of the Microsoft,
// Xbox Live and Minecraft services, the credential store of the saved sign-ins, and the clock
// that stamps a verified account. Built once by the program; everything referred to outlives it.
struct Accounts {
  network::SharedClient& http;
  platform::CredentialStore& credentials;
  const platform::Clock& clock;
};

}  // namespace tolm::accounts
