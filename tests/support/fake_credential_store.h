// An in-memory credential store for tests, with switches that make it behave like a store that
// cannot be reached or one that refuses a kind of call. It counts the calls made of it, so a
// test can show that a path never touched the store. Safe to use from several threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.h"

namespace tolm::testing {

class FakeCredentialStore final : public platform::CredentialStore {
 public:
  platform::SecretRead read(const platform::CredentialEntry& entry) override;
  platform::CredentialOutcome store(const platform::CredentialEntry& entry, std::string_view secret) override;
  platform::CredentialOutcome remove(const platform::CredentialEntry& entry) override;

  // Every call answers kUnavailable and changes nothing.
  void set_unavailable(bool unavailable);
  // Calls of one kind answer kFailed and change nothing (reads of a missing entry too).
  void fail_reads(bool fail);
  void fail_stores(bool fail);
  void fail_removes(bool fail);

  // Puts a secret in place without counting a call.
  void put(const platform::CredentialEntry& entry, std::string secret);
  // The secret held under the entry, if any.
  std::optional<std::string> secret(const platform::CredentialEntry& entry) const;
  // How many read, store and remove calls were made.
  int calls() const;

 private:
  using Key = std::pair<std::string, std::string>;
  static Key key_of(const platform::CredentialEntry& entry) { return {entry.service, entry.user}; }

  mutable std::mutex mutex_;
  std::map<Key, std::string> secrets_;
  bool unavailable_ = false;
  bool fail_reads_ = false;
  bool fail_stores_ = false;
  bool fail_removes_ = false;
  int calls_ = 0;
};

}  // namespace tolm::testing
