// The system's credential store as the rest of the program sees it: named secrets (a refresh
// token, an API key) kept by the desktop's keyring, never in a file of ours. The program uses
// it through this interface only; the Secret Service client implements it for the program and
// tests use an in-memory fake. There is no fallback: when the store cannot be reached, every
// call answers kUnavailable and nothing is written anywhere else.
//
// Every outcome a caller must branch on is carried in the value; callers choose their own
// messages. Every call may come from any thread and blocks it while the store answers (a
// locked keyring may first ask the user to unlock it).
#pragma once

#include <string>
#include <string_view>

namespace tolm::platform {

// One secret's address: the service it belongs to and the user name under it.
struct CredentialEntry {
  std::string service;
  std::string user;
};

enum class CredentialOutcome {
  kOk,           // read: found; store: stored; remove: removed
  kMissing,      // read, remove: no secret under that entry
  kUnavailable,  // the store could not be reached or opened at all
  kFailed,       // the store was reached but refused or failed the call
};

struct SecretRead {
  CredentialOutcome outcome = CredentialOutcome::kFailed;
  std::string secret;  // the stored text when outcome is kOk, else empty
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The secret saved under the entry: kOk with it, kMissing, kUnavailable or kFailed.
  virtual SecretRead read(const CredentialEntry& entry) = 0;

  // Saves the secret under the entry, replacing any earlier one: kOk, kUnavailable or kFailed.
  virtual CredentialOutcome store(const CredentialEntry& entry, std::string_view secret) = 0;

  // Deletes the entry: kOk, kMissing when there was none, kUnavailable or kFailed.
  virtual CredentialOutcome remove(const CredentialEntry& entry) = 0;
};

}  // namespace tolm::platform
