// The signIn op end to end: the starter, the job, the sign-in through a fake browser and the
// fake services, and the job's last record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/saved_sign_in.h"
#include "commands/dispatch_fixture.h"
#include "support/fake_browser.h"
#include "support/fake_services.h"
#include "support/sign_in_hosts.h"

namespace tolm::commands {
namespace {

using nlohmann::json;
using testing::BrowserStep;

// Each test calls start_browser first: browser is null until then, and records() reads through it.
// The sign-in runs against the scripted browser and the two fakes, and the checks then read the
// events, the stored credential and the account list.
class SignInOpTest : public DispatchTest {
 protected:
  void start_browser(std::vector<BrowserStep> script) {
    // The test and the core share one browser, so the events the job sent can still be read once
    // it has ended. The core is replaced before anything is dispatched, and it starts with no
    // games.
    browser = std::make_shared<testing::FakeBrowserShell>(std::move(script));
    core = testing::core_with_games(data_dir(), {}, browser);
    context.build_config = [] { return testing::sign_in_build_config(); };
  }

  // (phase, message) of every "operation" event.
  std::vector<std::string> records() const {
    std::vector<std::string> lines;
    for (const auto& event : browser->events_named("operation")) {
      lines.push_back(event.value["phase"].get<std::string>() + " " + event.value["message"].get<std::string>());
    }
    return lines;
  }

  // Declared before microsoft, which is built from it and so must be destroyed first.
  testing::FakeServices services;
  testing::FakeSignInServices microsoft{services};
  std::shared_ptr<testing::FakeBrowserShell> browser;
};

TEST_F(SignInOpTest, RecordsEachPhaseAndEndsReady) {
  start_browser({BrowserStep::kCallback});
  ASSERT_EQ(dispatch("signIn").value(), (json{{"started", true}}));
  // The whole list is compared, so a repeated, missing or reordered record fails as well as a
  // wrong message.
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "planning Preparing operation", "authenticating Opening browser",
                           "authenticating Waiting for Microsoft sign-in", "authenticating Connecting to Xbox",
                           "authenticating Checking Minecraft access", "ready Minecraft Java account verified."}));
  EXPECT_EQ(browser->events().back().event, "state-changed");
  EXPECT_EQ(fakes->credentials.secret(accounts::sign_in_entry(testing::kProfileId)), "M.R3_from_code");
  const model::Data data = core->state.copy();
  ASSERT_EQ(data.accounts.size(), 1u);
  EXPECT_EQ(data.selected_account, testing::kProfileId);
  // Events of every name are searched, not just the operation records. "M.R3" is the start of the
  // credential checked above, so even a shortened copy of it would be found.
  for (const auto& event : browser->events()) {
    EXPECT_EQ(event.payload.find("M.R3"), std::string::npos);
    EXPECT_EQ(event.payload.find(testing::kMinecraftToken), std::string::npos);
  }
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
}

TEST_F(SignInOpTest, ADeclineEndsCancelled) {
  start_browser({BrowserStep::kDenied});
  ASSERT_EQ(dispatch("signIn").value(), (json{{"started", true}}));
  const auto operations = browser->events_named("operation");
  // Stops the test here on an empty list, since back() below needs an element.
  ASSERT_FALSE(operations.empty());
  // Matches the raw payload text, so message must directly follow phase in it.
  EXPECT_NE(operations.back().payload.find(R"("phase":"cancelled","message":"Sign-in cancelled.")"), std::string::npos)
      << operations.back().payload;
  EXPECT_TRUE(core->state.copy().accounts.empty());
}

}  // namespace
}  // namespace tolm::commands
