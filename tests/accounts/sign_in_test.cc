#include "accounts/sign_in.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "accounts/sign_in_fixture.h"

namespace tolm::accounts {
namespace {

using nlohmann::json;
using testing::BrowserStep;
using testing::FakeBrowserShell;
using Steady = std::chrono::steady_clock;

const std::string kSignedInPage = callback_reply(CallbackKind::kCode);
const std::string kCancelledPage = callback_reply(CallbackKind::kDenied);
const std::string kRefusedPage = callback_reply(CallbackKind::kRejected);

// True when something accepts connections on 127.0.0.1:port.
bool port_open(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

std::string error_of(const Result<SignInOutcome>& result) {
  if (result.ok()) return *result == SignInOutcome::kSignedIn ? "(signed in)" : "(cancelled)";
  return result.error();
}

class SignInTest : public SignInFixture {
 protected:
  Result<SignInOutcome> sign_in(const std::vector<BrowserStep>& script, SignInTimings timings = {},
                                const json& config = testing::sign_in_build_config(),
                                const platform::Clock* clock = nullptr) {
    browser = std::make_shared<FakeBrowserShell>(script);
    core = make_core(browser);
    testing::TestAccounts kit(store, timings, clock);
    Result<SignInOutcome> result = microsoft_sign_in(kit.accounts, *core, config);
    cached = kit.cached_profiles().size();
    // The listener answers before the browser has read all of it.
    if (browser->wait_until_opened(std::chrono::milliseconds(0))) {
      EXPECT_TRUE(browser->wait_until_done());
    }
    return result;
  }

  // The messages of the "operation" events, in order.
  std::vector<std::string> phase_messages() const {
    std::vector<std::string> messages;
    for (const auto& event : browser->events_named("operation")) {
      EXPECT_EQ(event.value["phase"], "authenticating");
      messages.push_back(event.value["message"]);
    }
    return messages;
  }

  std::vector<std::string> replies() const {
    std::vector<std::string> texts;
    for (const testing::BrowserVisit& visit : browser->visits()) texts.push_back(visit.reply);
    return texts;
  }

  std::shared_ptr<FakeBrowserShell> browser;
  std::shared_ptr<model::Core> core;
  size_t cached = 0;
};

TEST_F(SignInTest, SignsInThroughTheBrowserAndTheServicesChain) {
  testing::FakeSignInServices::Script script = microsoft.script();
  script.profile["capes"] = {{{"alias", "Pan"}, {"state", "INACTIVE"}},
                             {{"alias", "Migrator_Cape"}, {"state", "ACTIVE"}}};
  microsoft.set_script(script);

  EXPECT_EQ(error_of(sign_in({BrowserStep::kCallback})), "(signed in)");
  EXPECT_TRUE(browser->wait_until_done());
  EXPECT_EQ(browser->problems(), std::vector<std::string>{});
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
  EXPECT_EQ(replies(), std::vector<std::string>{kSignedInPage});
  EXPECT_EQ(phase_messages(), (std::vector<std::string>{"Opening browser", "Waiting for Microsoft sign-in",
                                                        "Connecting to Xbox", "Checking Minecraft access"}));
  EXPECT_EQ(browser->calls_named("show_window").size(), 1u);
  EXPECT_EQ(cached, 1u);

  model::Account expected;
  expected.id = testing::kProfileId;
  expected.name = testing::kProfileName;
  expected.kind = "microsoft";
  expected.uuid = testing::kProfileId;
  expected.verified = "2025-01-02T03:04:05+00:00";
  expected.access = "Java Edition";
  expected.capes = {"Migrator Cape", "Pan"};
  EXPECT_EQ(accounts_of(*core), std::vector<model::Account>{expected});
  EXPECT_EQ(core->state.copy().selected_account, testing::kProfileId);
  EXPECT_EQ(store.secret(sign_in_entry(testing::kProfileId)), "M.R3_from_code");
  const std::string saved = testing::read_file(state_file());
  EXPECT_NE(saved.find(testing::kProfileId), std::string::npos);
  for (const char* secret : {"M.R3", "ms-access-token", testing::kMinecraftToken, "xsts-token", "M.C5"}) {
    EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
    for (const auto& event : browser->events()) EXPECT_EQ(event.payload.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SignInTest, ASecondSignInReplacesTheAccountAtTheEnd) {
  ASSERT_EQ(error_of(sign_in({BrowserStep::kCallback})), "(signed in)");
  model::Account offline{"3f2b8c1e-9a4d-4e6f-b1c2-0d9e8f7a6b5c", "Alex", "offline", "x", {}, {}, {}};
  core->state.with([&](model::Data& data) {
    data.accounts.push_back(offline);
    data.selected_account = offline.id;
  });
  testing::TestAccounts kit(store);
  ASSERT_EQ(error_of(microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config())), "(signed in)");
  const std::vector<model::Account> listed = accounts_of(*core);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, offline.id);
  EXPECT_EQ(listed[1].id, testing::kProfileId);
  EXPECT_EQ(core->state.copy().selected_account, testing::kProfileId);
}

TEST_F(SignInTest, AHeldPortMovesTheRedirectToAnotherInBothRequests) {
  platform::SocketLoopback loopback;
  // Held by this test, or already by someone else: either way not the sign-in's.
  const platform::ListenResult holder = loopback.listen(kSignInPort);
  ASSERT_EQ(error_of(sign_in({BrowserStep::kCallback})), "(signed in)");
  const std::vector<std::string> redirects = microsoft.redirect_uris();
  ASSERT_EQ(redirects.size(), 2u);
  EXPECT_EQ(redirects[0], redirects[1]);
  EXPECT_NE(redirects[0], "http://localhost:8400/");
  EXPECT_EQ(redirects[0], "http://localhost:" + std::to_string(*browser->port()) + "/");
}

TEST_F(SignInTest, StrayRequestsAreAnsweredAndTheWaitGoesOn) {
  const std::vector<BrowserStep> script = {BrowserStep::kFavicon, BrowserStep::kWrongState, BrowserStep::kRepeatedCode,
                                           BrowserStep::kPost, BrowserStep::kCallback};
  EXPECT_EQ(error_of(sign_in(script)), "(signed in)");
  EXPECT_EQ(replies(), (std::vector<std::string>{kRefusedPage, kRefusedPage, kRefusedPage, "", kSignedInPage}));
  EXPECT_EQ(accounts_of(*core).size(), 1u);
}

TEST_F(SignInTest, ADenialCancelsAndAnErrorFails) {
  EXPECT_EQ(error_of(sign_in({BrowserStep::kDenied})), "(cancelled)");
  EXPECT_EQ(replies(), std::vector<std::string>{kCancelledPage});
  EXPECT_TRUE(accounts_of(*core).empty());
  EXPECT_EQ(store.calls(), 0);

  EXPECT_EQ(error_of(sign_in({BrowserStep::kError})), "Microsoft did not authorize this request.");
  EXPECT_EQ(replies(), std::vector<std::string>{kRefusedPage});
  EXPECT_TRUE(accounts_of(*core).empty());
  EXPECT_EQ(browser->calls_named("show_window").size(), 0u);
}

TEST_F(SignInTest, ASilentConnectionIsDroppedAfterTwoSeconds) {
  EXPECT_EQ(error_of(sign_in({BrowserStep::kSilent, BrowserStep::kCallback})), "(signed in)");
  const std::vector<testing::BrowserVisit> visits = browser->visits();
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].reply, "");
  EXPECT_GE(visits[0].lasted, std::chrono::milliseconds(1900));
  EXPECT_LT(visits[0].lasted, std::chrono::milliseconds(15000));
  EXPECT_EQ(visits[1].reply, kSignedInPage);
}

TEST_F(SignInTest, CancellingTheWaitClosesTheListenerAtOnce) {
  browser = std::make_shared<FakeBrowserShell>(std::vector<BrowserStep>{});
  core = make_core(browser);
  testing::TestAccounts kit(store);
  auto running = std::async(std::launch::async,
                            [&] { return microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config()); });
  ASSERT_TRUE(browser->wait_until_opened());
  ASSERT_TRUE(browser->wait_until_done());
  const auto cancelled_at = Steady::now();
  core->cancel = true;
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_LT(Steady::now() - cancelled_at, std::chrono::milliseconds(500));
  EXPECT_EQ(error_of(running.get()), "(cancelled)");
  ASSERT_TRUE(browser->port().has_value());
  EXPECT_FALSE(port_open(*browser->port()));
}

// A clock whose monotonic time moves a minute at every reading; its wall time stands still.
class MinuteStepClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return testing::FakeClock::kStart; }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::time_point(std::chrono::minutes(readings_.fetch_add(1)));
  }

 private:
  mutable std::atomic<int> readings_{0};
};

// The five minutes' wait for the browser is measured on the accounts' clock, not the machine's.
TEST_F(SignInTest, AWaitWithoutACallbackTimesOut) {
  const MinuteStepClock clock;
  EXPECT_EQ(error_of(sign_in({}, {}, testing::sign_in_build_config(), &clock)), "Sign-in timed out. Try again.");
  ASSERT_TRUE(browser->port().has_value());
  EXPECT_FALSE(port_open(*browser->port()));
  EXPECT_TRUE(accounts_of(*core).empty());
}

TEST_F(SignInTest, StopsBeforeTheBrowserWithoutAClientOrAnOpener) {
  EXPECT_EQ(error_of(sign_in({BrowserStep::kCallback}, {}, testing::sign_in_build_config(""))),
            "Microsoft sign-in isn't configured in this build. You can use an Offline Profile meanwhile.");
  EXPECT_EQ(browser->log(), std::vector<std::string>{}) << "no phase, no browser";

  browser = std::make_shared<FakeBrowserShell>();
  browser->fail_requests("open_uri", "No application is registered as handling this file");
  core = make_core(browser);
  testing::TestAccounts kit(store);
  EXPECT_EQ(error_of(microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config())),
            "Could not open your browser.");

  core = make_core(nullptr);
  EXPECT_EQ(error_of(microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config())),
            "No desktop browser available");
  EXPECT_TRUE(kit.cached_profiles().empty());
}

TEST_F(SignInTest, FailuresAfterTheBrowserChangeNothing) {
  struct Case {
    std::string host;
    std::string path;
    std::string reply;
    int status;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {testing::kLoginHost, testing::kTokenPath, R"({"error":"invalid_grant","error_description":"AADSTS70000"})", 400,
       "That sign-in link was already used or timed out. Start sign-in again. [MICROSOFT_CODE_EXPIRED]"},
      {testing::kLoginHost, testing::kTokenPath, R"({"refresh_token":"M.R3_x"})", 200, "Microsoft token missing"},
      {testing::kLoginHost, testing::kTokenPath, R"({"access_token":"ms-access-token"})", 200,
       "No refresh token received"},
      {testing::kXstsHost, testing::kXstsPath, R"({"XErr":2148916238})", 401,
       "This is a child account. An adult must add it to a Microsoft family at account.microsoft.com/family before "
       "it can play. [XSTS_CHILD_ACCOUNT]"},
      {testing::kMinecraftHost, testing::kProfilePath, R"({"id":7,"name":"Notch"})", 200, "Profile ID missing"},
      {testing::kMinecraftHost, testing::kProfilePath, R"({"id":"not-a-uuid","name":"Notch"})", 200,
       "Invalid profile ID"},
      {testing::kMinecraftHost, testing::kProfilePath, R"({"id":"069a79f444e94726a5befca90e38aaf5"})", 200,
       "Profile name missing"},
  };
  // Each case's fakes install every route anew, then its one reply wins over theirs.
  std::vector<std::unique_ptr<testing::FakeSignInServices>> fakes;
  for (const Case& c : cases) {
    fakes.push_back(std::make_unique<testing::FakeSignInServices>(services));
    services.on(c.host, c.path, {testing::Reply::text(c.status, c.reply)});
    testing::FakeCredentialStore fresh;
    browser = std::make_shared<FakeBrowserShell>();
    core = make_core(browser);
    testing::TestAccounts kit(fresh);
    EXPECT_EQ(error_of(microsoft_sign_in(kit.accounts, *core, testing::sign_in_build_config())), c.expected);
    EXPECT_TRUE(accounts_of(*core).empty()) << c.expected;
    EXPECT_EQ(fresh.calls(), 0) << c.expected;
  }

  fakes.push_back(std::make_unique<testing::FakeSignInServices>(services));
  store.set_unavailable(true);
  EXPECT_EQ(error_of(sign_in({BrowserStep::kCallback})), "The system keyring is unavailable.");
  EXPECT_TRUE(accounts_of(*core).empty());
  store.set_unavailable(false);
  store.fail_stores(true);
  EXPECT_EQ(error_of(sign_in({BrowserStep::kCallback})), "Could not securely save this session.");
  EXPECT_TRUE(accounts_of(*core).empty());
}

}  // namespace
}  // namespace tolm::accounts
