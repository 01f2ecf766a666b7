#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "support/fake_credential_store.h"

namespace tolm::accounts {
namespace {

using testing::FakeCredentialStore;

constexpr const char* kAccount = "069a79f444e94726a5befca90e38aaf5";

// What the store is like when the call is made.
enum class StoreState { kWorking, kUnavailable, kFailing };

// A store holding `token` (when given) for kAccount, in the given state for every kind of call.
void prepare(FakeCredentialStore& store, const std::optional<std::string>& token, StoreState state) {
  if (token) store.put({"TOLM", kAccount}, *token);
  store.set_unavailable(state == StoreState::kUnavailable);
  store.fail_reads(state == StoreState::kFailing);
  store.fail_stores(state == StoreState::kFailing);
  store.fail_removes(state == StoreState::kFailing);
}

TEST(SavedSignIn, CurseforgeKeyKeepsItsEntryName) {
  // Keys saved by earlier versions are found only under this name.
  EXPECT_EQ(curseforge_key_entry().service, "TOLM");
  EXPECT_EQ(curseforge_key_entry().user, "curseforge-api-key");
}

TEST(SavedSignIn, DeletionTreatsAMissingEntryAsDeleted) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    StoreState state;
    std::string error;  // "" for success
    bool entry_left;
  } cases[] = {
      {"saved entry", "M.R3_refresh", StoreState::kWorking, "", false},
      {"entry already gone", std::nullopt, StoreState::kWorking, "", false},
      {"store unavailable", "M.R3_refresh", StoreState::kUnavailable, "System keyring unavailable", true},
      {"deletion fails", "M.R3_refresh", StoreState::kFailing, "Could not delete the saved session. Please retry.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentialStore store;
    prepare(store, c.token, c.state);
    const Status deleted = delete_saved_sign_in(store, kAccount);
    EXPECT_EQ(deleted.ok() ? "" : deleted.error(), c.error);
    EXPECT_EQ(store.secret({"TOLM", kAccount}).has_value(), c.entry_left);
  }
}

TEST(SavedSignIn, ReadingTheRefreshToken) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    StoreState state;
    std::string answer;  // the token, or the message
    bool ok;
  } cases[] = {
      {"saved token", "M.R3_refresh", StoreState::kWorking, "M.R3_refresh", true},
      {"no entry", std::nullopt, StoreState::kWorking, "Authentication expired. Sign in again.", false},
      {"read fails", "M.R3_refresh", StoreState::kFailing, "Authentication expired. Sign in again.", false},
      {"store unavailable", "M.R3_refresh", StoreState::kUnavailable, "System keyring unavailable", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentialStore store;
    prepare(store, c.token, c.state);
    const Result<std::string> token = read_refresh_token(store, kAccount);
    ASSERT_EQ(token.ok(), c.ok);
    EXPECT_EQ(token.ok() ? *token : token.error(), c.answer);
  }
}

TEST(SavedSignIn, SavingATokenKeepsTheOldOneOnFailure) {
  struct Case {
    const char* name;
    StoreState state;
    std::string sign_in_error;  // "" for success
    std::string refresh_error;
  } cases[] = {
      {"working store", StoreState::kWorking, "", ""},
      {"store unavailable", StoreState::kUnavailable, "The system keyring is unavailable.",
       "Could not securely refresh this session"},
      {"store refuses", StoreState::kFailing, "Could not securely save this session.",
       "Could not securely refresh this session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCredentialStore signing_in;
    prepare(signing_in, "old", c.state);
    const Status saved = save_sign_in(signing_in, kAccount, "new");
    EXPECT_EQ(saved.ok() ? "" : saved.error(), c.sign_in_error);
    EXPECT_EQ(signing_in.secret({"TOLM", kAccount}), saved.ok() ? "new" : "old");

    FakeCredentialStore refreshing;
    prepare(refreshing, "old", c.state);
    const Status rotated = store_rotated_refresh_token(refreshing, kAccount, "new");
    EXPECT_EQ(rotated.ok() ? "" : rotated.error(), c.refresh_error);
    EXPECT_EQ(refreshing.secret({"TOLM", kAccount}), rotated.ok() ? "new" : "old");
  }
}

}  // namespace
}  // namespace tolm::accounts
