// The credential store over the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC ...)
// through libsecret. Each entry is one item in the default collection whose attributes are the
// entry's service and user name and whose label is "<user>.<service>"; the secret is the text
// as UTF-8, content type text/plain.
//
// Every call opens its own connection to the service, so a keyring that restarts between calls
// is found again. No session bus, or no service on it, answers kUnavailable; nothing is ever
// written elsewhere. Calls may come from any thread; each blocks until the service answers.
#pragma once

#include "platform/credential_store.h"

namespace tolm::platform {

class SecretServiceStore final : public CredentialStore {
 public:
  SecretRead read(const CredentialEntry& entry) override;
  CredentialOutcome store(const CredentialEntry& entry, std::string_view secret) override;
  CredentialOutcome remove(const CredentialEntry& entry) override;
};

}  // namespace tolm::platform
