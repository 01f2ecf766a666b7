/*
 * Runs the store against a private secret service and checks what comes back over a secret's whole
 * life: missing, stored, replaced, read, removed, missing again. Two further tests take away first
 * the keyring behind the bus and then the bus itself; both hand the store to one shared helper,
 * because a caller must see the same outcome either way. In the tests with a service, it is
 * declared before the store and so outlives it.
 */
#include "platform/linux/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/uuid.h"
#include "support/process_state.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {

using testing::PrivateSecretService;
using StoreOutcome = CredentialOutcome;

TEST(SecretServiceStore, StoresReadsReplacesAndRemovesSecrets) {
  const PrivateSecretService service;
  ASSERT_TRUE(service.ready());
  SecretServiceStore store;
  const CredentialEntry entry{"TOLM", new_uuid_v4()};
  const CredentialEntry neighbour{"TOLM", "curseforge-api-key"};

  EXPECT_EQ(store.read(entry).outcome, StoreOutcome::kMissing);
  ASSERT_EQ(store.store(entry, "first refresh token"), StoreOutcome::kOk);
  // Storing again under the same entry replaces the secret. The new value holds punctuation and a
  // two-byte UTF-8 letter, which must come back byte for byte.
  ASSERT_EQ(store.store(entry, "M.C5_refresh/token+=\xC3\xBC"), StoreOutcome::kOk);
  ASSERT_EQ(store.store(neighbour, "$2a$10$key"), StoreOutcome::kOk);

  const SecretRead read = store.read(entry);
  EXPECT_EQ(read.outcome, StoreOutcome::kOk);
  EXPECT_EQ(read.secret, "M.C5_refresh/token+=\xC3\xBC");

  EXPECT_EQ(store.remove(entry), StoreOutcome::kOk);
  EXPECT_EQ(store.read(entry).outcome, StoreOutcome::kMissing);
  // A second removal reports kMissing, not kOk, so a caller can tell that nothing was there.
  EXPECT_EQ(store.remove(entry), StoreOutcome::kMissing);

  const SecretRead other = store.read(neighbour);
  EXPECT_EQ(other.outcome, StoreOutcome::kOk);
  EXPECT_EQ(other.secret, "$2a$10$key");
}

void expect_unavailable(CredentialStore& store) {
  const CredentialEntry entry{"TOLM", "curseforge-api-key"};
  const SecretRead read = store.read(entry);
  EXPECT_EQ(read.outcome, StoreOutcome::kUnavailable);
  EXPECT_EQ(read.secret, "");
  EXPECT_EQ(store.store(entry, "key"), StoreOutcome::kUnavailable);
  EXPECT_EQ(store.remove(entry), StoreOutcome::kUnavailable);
}

TEST(SecretServiceStore, BusWithoutSecretServiceIsUnavailable) {
  const PrivateSecretService bus(PrivateSecretService::Keyring::kNone);
  ASSERT_TRUE(bus.ready());
  SecretServiceStore store;
  expect_unavailable(store);
}

TEST(SecretServiceStore, NoSessionBusIsUnavailable) {
  const testing::TempDir dir;
  // The socket path lies in a fresh temporary directory where nothing creates it, so connecting to
  // the bus fails.
  const testing::ScopedEnvironmentVariable no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  SecretServiceStore store;
  expect_unavailable(store);
}

}  // namespace
}  // namespace tolm::platform
