// The sign-in with the program's own desktop pieces: the browser is started by GIO as the
// default https handler of the test's XDG folders (a test program playing the fake browser),
// and the refresh token lives in a keyring the test starts. A refresh then reads it, and the
// removal of the account deletes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "accounts/sign_in_fixture.h"
#include "platform/linux/desktop_open.h"
#include "platform/linux/secret_store.h"
#include "support/process_state.h"
#include "support/secret_service.h"

namespace tolm::accounts {
namespace {

// Opens links as the program's desktop shell does.
class GioShell : public testing::RecordingShell {
 public:
  Status open_uri(const std::string& uri) override {
    TOLM_TRY(RecordingShell::open_uri(uri));
    return platform::desktop::open_uri_with_default(uri);
  }
};

TEST_F(SignInFixture, RealBrowserStartAndKeyring) {
  const testing::PrivateSecretService secrets;
  ASSERT_TRUE(secrets.ready());
  const testing::TempDir xdg;
  testing::write_file(xdg / "data/applications/tolm-fake-browser.desktop",
                      "[Desktop Entry]\nType=Application\nName=TOLM fake browser\nExec=" TOLM_FAKE_BROWSER
                      " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  testing::write_file(xdg / "config/mimeapps.list",
                      "[Default Applications]\nx-scheme-handler/https=tolm-fake-browser.desktop\n");
  const testing::ScopedEnvironmentVariable data_home("XDG_DATA_HOME", (xdg / "data").string());
  const testing::ScopedEnvironmentVariable config_home("XDG_CONFIG_HOME", (xdg / "config").string());
  const testing::ScopedEnvironmentVariable connect_to("TOLM_FAKE_BROWSER_CONNECT_TO", services.seam().connect_to.at(0));
  const testing::ScopedEnvironmentVariable ca_file("TOLM_FAKE_BROWSER_CA", services.seam().ca_file);

  platform::SecretServiceStore keyring;
  SignInTimings timings;
  timings.callback_wait = std::chrono::seconds(60);  // a wrong default handler fails, not hangs
  testing::TestAccounts kit(keyring, timings);
  auto core = make_core(std::make_shared<GioShell>());
  const Result<SignInOutcome> signed_in = microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config());
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  EXPECT_EQ(*signed_in, SignInOutcome::kSignedIn);
  EXPECT_EQ(keyring.read(sign_in_entry(testing::kProfileId)).secret, "M.R3_from_code");

  testing::FakeSignInServices::Script script = microsoft.script();
  script.expected_refresh_token = "M.R3_from_code";
  microsoft.set_script(script);
  const model::Account account = accounts_of(*core).at(0);
  const Result<std::string> token =
      refresh_session(kit.accounts, *core, account, testing::sign_in_build_config(), RefreshCancel::kHonoured);
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(*token, testing::kMinecraftToken);
  EXPECT_EQ(keyring.read(sign_in_entry(testing::kProfileId)).secret, "M.R3_rotated");

  ASSERT_TRUE(remove_account(kit.accounts, *core, testing::kProfileId).ok());
  EXPECT_EQ(keyring.read(sign_in_entry(testing::kProfileId)).outcome, platform::CredentialOutcome::kMissing);
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolm::accounts
