#include "support/fake_credential_store.h"

namespace tolm::testing {

using platform::CredentialOutcome;

platform::SecretRead FakeCredentialStore::read(const platform::CredentialEntry& entry) {
  const std::lock_guard lock(mutex_);
  ++calls_;
  if (unavailable_) return {CredentialOutcome::kUnavailable, {}};
  if (fail_reads_) return {CredentialOutcome::kFailed, {}};
  const auto found = secrets_.find(key_of(entry));
  if (found == secrets_.end()) return {CredentialOutcome::kMissing, {}};
  return {CredentialOutcome::kOk, found->second};
}

CredentialOutcome FakeCredentialStore::store(const platform::CredentialEntry& entry, std::string_view secret) {
  const std::lock_guard lock(mutex_);
  ++calls_;
  if (unavailable_) return CredentialOutcome::kUnavailable;
  if (fail_stores_) return CredentialOutcome::kFailed;
  secrets_[key_of(entry)] = std::string(secret);
  return CredentialOutcome::kOk;
}

CredentialOutcome FakeCredentialStore::remove(const platform::CredentialEntry& entry) {
  const std::lock_guard lock(mutex_);
  ++calls_;
  if (unavailable_) return CredentialOutcome::kUnavailable;
  if (fail_removes_) return CredentialOutcome::kFailed;
  return secrets_.erase(key_of(entry)) > 0 ? CredentialOutcome::kOk : CredentialOutcome::kMissing;
}

void FakeCredentialStore::set_unavailable(bool unavailable) {
  const std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void FakeCredentialStore::fail_reads(bool fail) {
  const std::lock_guard lock(mutex_);
  fail_reads_ = fail;
}

void FakeCredentialStore::fail_stores(bool fail) {
  const std::lock_guard lock(mutex_);
  fail_stores_ = fail;
}

void FakeCredentialStore::fail_removes(bool fail) {
  const std::lock_guard lock(mutex_);
  fail_removes_ = fail;
}

void FakeCredentialStore::put(const platform::CredentialEntry& entry, std::string secret) {
  const std::lock_guard lock(mutex_);
  secrets_[key_of(entry)] = std::move(secret);
}

std::optional<std::string> FakeCredentialStore::secret(const platform::CredentialEntry& entry) const {
  const std::lock_guard lock(mutex_);
  const auto found = secrets_.find(key_of(entry));
  if (found == secrets_.end()) return std::nullopt;
  return found->second;
}

int FakeCredentialStore::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace tolm::testing
