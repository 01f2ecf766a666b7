#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "accounts/sign_in_fixture.h"

namespace tolm::accounts {
namespace {
constexpr const char* kAuthenticationExpired = "Authentication expired. Sign in again.";

using nlohmann::json;
using testing::Reply;

constexpr const char* kIdentityChanged = "Account identity changed. Sign in again.";

std::string answer_of(const Result<std::string>& result) { return result.ok() ? "(token) " + *result : result.error(); }

class SessionRefreshTest : public SignInFixture {
 protected:
  void SetUp() override {
    testing::add_signed_in_account(*core, store);
    ASSERT_TRUE(model::save_state(*core).ok());
  }

  std::string refresh(const model::Account& account = testing::signed_in_account(),
                      RefreshCancel cancel = RefreshCancel::kHonoured) {
    testing::TestAccounts fakes(store);
    return answer_of(refresh_session(fakes.accounts, *core, account, testing::sign_in_build_config(), cancel));
  }

  std::optional<std::string> saved_token() const { return store.secret(sign_in_entry(testing::kProfileId)); }

  std::shared_ptr<model::Core> core = make_core(nullptr);
};

TEST_F(SessionRefreshTest, RefreshesTheAccountAndRotatesItsToken) {
  testing::FakeSignInServices::Script script = microsoft.script();
  script.profile["name"] = "Notch_2";
  script.profile["capes"] = {{{"alias", "Vanilla"}, {"state", "ACTIVE"}}};
  script.entitlements = {{"items", {{{"name", "product_game_pass_ultimate"}}}}};
  microsoft.set_script(script);

  EXPECT_EQ(refresh(), std::string("(token) ") + testing::kMinecraftToken);
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
  const std::vector<testing::LoggedRequest> grants = services.requests(testing::kLoginHost, testing::kTokenPath);
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].body,
            std::string("client_id=") + testing::kTestClientId +
                "&grant_type=refresh_token&refresh_token=M.R3_saved&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(saved_token(), "M.R3_rotated");

  model::Account expected = testing::signed_in_account();
  expected.name = "Notch_2";
  expected.verified = "2025-01-02T03:04:05+00:00";
  expected.access = "Xbox Game Pass";
  expected.capes = {"Vanilla"};
  EXPECT_EQ(accounts_of(*core), std::vector<model::Account>{expected});
  const std::string saved = testing::read_file(state_file());
  EXPECT_NE(saved.find("Notch_2"), std::string::npos);
  EXPECT_EQ(saved.find("M.R3"), std::string::npos);
}

// The op around a refresh owns the operation record: the refresh leaves it as it was, and stops
// at a cancel only when that op's cancel is its own.
TEST_F(SessionRefreshTest, RecordsNoPhaseAndStopsAtACancelOnlyWhenItIsItsOwn) {
  model::Operation launching;
  launching.id = "launch-id";
  launching.game_id = "launch-id";
  launching.phase = model::Phase::kLaunching;
  launching.message = "Step 1 of 4 \u00b7 Checking account and Java";
  core->operation.with([&](std::optional<model::Operation>& held) { held = launching; });

  EXPECT_EQ(refresh(), std::string("(token) ") + testing::kMinecraftToken);
  EXPECT_EQ(core->operation.copy(), launching);

  testing::FakeSignInServices::Script script = microsoft.script();
  script.expected_refresh_token = "M.R3_rotated";
  microsoft.set_script(script);
  core->cancel = true;
  EXPECT_EQ(refresh(testing::signed_in_account(), RefreshCancel::kHonoured),
            "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(refresh(testing::signed_in_account(), RefreshCancel::kIgnored),
            std::string("(token) ") + testing::kMinecraftToken);
  EXPECT_TRUE(core->cancel.load());
  EXPECT_EQ(core->operation.copy(), launching);
}

TEST_F(SessionRefreshTest, TheStoredTokenOutlivesALaterFailure) {
  services.on(testing::kXboxHost, testing::kUserAuthPath, {Reply::text(500, "")});
  EXPECT_EQ(refresh(), "Xbox service returned HTTP 500. Check your connection and try again later.");
  EXPECT_EQ(saved_token(), "M.R3_rotated");
  EXPECT_EQ(accounts_of(*core), std::vector<model::Account>{testing::signed_in_account()});

  // An answer without a new token keeps the stored one.
  testing::FakeSignInServices::Script script = microsoft.script();
  script.expected_refresh_token = "M.R3_rotated";
  script.rotated.reset();
  microsoft.set_script(script);
  EXPECT_EQ(refresh(), "Xbox service returned HTTP 500. Check your connection and try again later.");
  EXPECT_EQ(saved_token(), "M.R3_rotated");
}

TEST_F(SessionRefreshTest, StoreAndTokenServiceFailures) {
  store.fail_stores(true);
  EXPECT_EQ(refresh(), "Could not securely refresh this session");
  EXPECT_EQ(saved_token(), testing::kSavedRefreshToken);
  store.fail_stores(false);

  services.on(testing::kLoginHost, testing::kTokenPath,
              {Reply::text(400, R"({"error":"invalid_grant","error_description":"AADSTS70008: revoked"})"),
               Reply::text(200, R"({"token_type":"bearer"})")});
  EXPECT_EQ(refresh(),
            "Your Microsoft session expired or was signed out elsewhere. Sign in again. [MICROSOFT_SESSION_EXPIRED]");
  EXPECT_EQ(refresh(), kAuthenticationExpired);

  store.set_unavailable(true);
  EXPECT_EQ(refresh(), "System keyring unavailable");
  store.set_unavailable(false);
  ASSERT_EQ(store.remove(sign_in_entry(testing::kProfileId)), platform::CredentialOutcome::kOk);
  EXPECT_EQ(refresh(), kAuthenticationExpired);
  EXPECT_EQ(accounts_of(*core), std::vector<model::Account>{testing::signed_in_account()});
}

TEST_F(SessionRefreshTest, AnotherPlayersProfileChangesNothing) {
  testing::FakeSignInServices::Script script = microsoft.script();
  script.profile = testing::minecraft_profile("853c80ef3c3749fdaa49938b674adae6", "jeb_");
  microsoft.set_script(script);
  const std::string before = testing::read_file(state_file());
  EXPECT_EQ(refresh(), kIdentityChanged);
  EXPECT_EQ(accounts_of(*core), std::vector<model::Account>{testing::signed_in_account()});
  EXPECT_EQ(testing::read_file(state_file()), before);

  script.profile.erase("id");
  script.expected_refresh_token = "M.R3_rotated";
  microsoft.set_script(script);
  EXPECT_EQ(refresh(), kIdentityChanged);
}

TEST_F(SessionRefreshTest, AnAccountRemovedMeanwhileIsOnlySaved) {
  core->state.with([](model::Data& data) { data.accounts.clear(); });
  std::filesystem::remove(state_file());
  EXPECT_EQ(refresh(), std::string("(token) ") + testing::kMinecraftToken);
  EXPECT_TRUE(accounts_of(*core).empty());
  EXPECT_TRUE(std::filesystem::exists(state_file()));
  EXPECT_EQ(saved_token(), testing::kSavedRefreshToken) << "a rotation for an unlisted account is dropped";
}

TEST_F(SessionRefreshTest, ARotationAfterRemovalLeavesNoEntry) {
  auto latch = std::make_shared<testing::Latch>();
  Reply held = Reply::text(200, R"({"access_token":"ms-access-token","refresh_token":"M.R3_late"})");
  held.latch = latch;
  held.latch_at = 10;
  services.on(testing::kLoginHost, testing::kTokenPath, {held});

  testing::TestAccounts fakes(store);
  auto running = std::async(std::launch::async, [&] {
    return refresh_session(fakes.accounts, *core, testing::signed_in_account(), testing::sign_in_build_config(),
                           RefreshCancel::kHonoured);
  });
  ASSERT_TRUE(latch->wait_until_reached());
  ASSERT_TRUE(remove_account(fakes.accounts, *core, testing::kProfileId).ok());
  latch->open();
  (void)running.get();
  EXPECT_FALSE(saved_token().has_value());
  EXPECT_TRUE(accounts_of(*core).empty());
}

TEST_F(SessionRefreshTest, OtherKindsNeedNeitherStoreNorNetwork) {
  model::Account offline{"3f2b8c1e-9a4d-4e6f-b1c2-0d9e8f7a6b5c", "Alex", "offline", "x", {}, {}, {}};
  const int calls = store.calls();
  EXPECT_EQ(refresh(offline), "(token) 0");
  offline.kind = "mojang";
  EXPECT_EQ(refresh(offline), "Unsupported account type.");
  offline.kind = "Microsoft";
  EXPECT_EQ(refresh(offline), "Unsupported account type.");
  EXPECT_EQ(store.calls(), calls);
  EXPECT_TRUE(services.requests().empty());
}

// Without the fake services every connection is refused.
TEST(SessionRefreshOffline, LeavesTheLibraryAndItsFileAsTheyWere) {
  testing::TempDataDir dir;
  testing::FakeCredentialStore store;
  auto core = testing::core_with_games(dir.path(), {});
  testing::add_signed_in_account(*core, store);
  ASSERT_TRUE(model::save_state(*core).ok());
  const std::string before = testing::read_file(dir / "state.json");
  testing::TestAccounts fakes(store);
  EXPECT_EQ(answer_of(refresh_session(fakes.accounts, *core, testing::signed_in_account(),
                                      testing::sign_in_build_config(), RefreshCancel::kHonoured)),
            "Cannot refresh while offline. Connect and sign in again, or explicitly choose an Offline Profile.");
  EXPECT_EQ(testing::read_file(dir / "state.json"), before);
  EXPECT_EQ(core->state.copy().accounts, std::vector<model::Account>{testing::signed_in_account()});
  EXPECT_EQ(store.secret(sign_in_entry(testing::kProfileId)), testing::kSavedRefreshToken);
}

}  // namespace
}  // namespace tolm::accounts
