// The CurseForge key: where it is read from, how setCurseforgeKey tests, stores and removes it,
// and the requests that carry it, against the loopback services and an in-memory store.
#include "content/curseforge_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "accounts/saved_sign_in.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/network_seam.h"

namespace tolm::content {
namespace {
using nlohmann::json;
using testing::LoggedRequest;
using testing::Reply;

// Runs the key functions against fake services and an in-memory credential store, checking both
// the text that comes back and the requests that were logged. The fixture scripts an accepting
// reply for the test call and builds one Content over its own fakes; tests then put a secret,
// change config or make the store fail before they call. Saving trims and checks the key, sends
// one test call and then stores, so a failure on the way leaves the earlier secret in place. A key
// in config wins over a stored one, in lookups as in requests.
constexpr const char* kApi = "api.curseforge.com";
constexpr const char* kGamePath = "/v1/games/432";
constexpr const char* kRefused = "CurseForge didn't accept this key. Check it at console.curseforge.com.";
constexpr const char* kNotConnected = "CurseForge isn't connected. Add an API key in Settings › Integrations.";

class CurseforgeKeyTest : public ::testing::Test {
 protected:
  // Each test starts with a CurseForge that accepts the key; the tests of a refusal script another
  // reply for the same path.
  void SetUp() override { services.on(kApi, kGamePath, {Reply::text(200, R"({"data":{"id":432}})")}); }

  std::optional<std::string> stored() const { return store.secret(accounts::curseforge_key_entry()); }
  void put(std::string secret) { store.put(accounts::curseforge_key_entry(), std::move(secret)); }

  // The reply's JSON text, or the failure text.
  std::string set_key(std::string_view key) {
    // Success and failure share one string, so a test compares a single value: {"curseforge":true}
    // for a saved key, or the plain error text.
    const Result<json> reply = set_curseforge_key(content, key);
    return reply.ok() ? reply->dump() : reply.error();
  }

  testing::FakeServices services;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(5), std::chrono::seconds(5)}};
  testing::FakeClock clock;
  testing::FakeCredentialStore store;
  json config = json::object();
  // Declared last because it is built from http, clock and store, and members are initialised in
  // declaration order. The lambda returns config as it is at the time of the call, so a test can
  // assign config after the fixture is built.
  Content content{http, clock, store, [this] { return config; }};
};

TEST_F(CurseforgeKeyTest, ABlankKeyRemovesTheStoredOne) {
  // U+3000, the ideographic space, is blank too, so trimming goes beyond ASCII. The secret is put
  // back in each round, or the later ones would have nothing to remove.
  for (const char* blank : {"", "   ", " \t\n\u3000"}) {
    put("old-key");
    EXPECT_EQ(set_key(blank), R"({"curseforge":false})") << blank;
    EXPECT_EQ(stored(), std::nullopt) << blank;
  }
  EXPECT_EQ(set_key(""), R"({"curseforge":false})") << "nothing stored";
  // The reply tells whether a key is still in use, not whether something was removed: with this
  // key in config it is true although the stored secret is gone.
  config = {{"curseforgeApiKey", " build-key "}};
  put("old-key");
  EXPECT_EQ(set_key(""), R"({"curseforge":true})") << "the build's key remains";
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(CurseforgeKeyTest, WhereTheKeyComesFrom) {
  // The two sources are trimmed differently: " build-key\t" from config gives "build-key", while a
  // stored " user-key" keeps its space. Blank text counts as no key in both, so a blank build key
  // lets the stored one through, and so does the number 42.
  struct Case {
    const char* label;
    json config;
    std::optional<std::string> secret;
    // Either fault of the store gives no key rather than an error, and neither gets in the way of
    // a build key.
    bool unavailable, failing_reads;
    std::optional<std::string> key;
  } cases[] = {
      {"nothing", json::object(), std::nullopt, false, false, std::nullopt},
      {"stored", json::object(), "user-key", false, false, "user-key"},
      {"stored as it is", json::object(), " user-key", false, false, " user-key"},
      {"stored empty", json::object(), "", false, false, std::nullopt},
      {"stored white space", json::object(), " \t ", false, false, std::nullopt},
      {"store unavailable", json::object(), "user-key", true, false, std::nullopt},
      {"store failing", json::object(), "user-key", false, true, std::nullopt},
      {"build key beats the stored", {{"curseforgeApiKey", " build-key\t"}}, "user-key", false, false, "build-key"},
      {"build key without a store", {{"curseforgeApiKey", "build-key"}}, std::nullopt, true, false, "build-key"},
      {"blank build key", {{"curseforgeApiKey", "  "}}, "user-key", false, false, "user-key"},
      {"build key not text", {{"curseforgeApiKey", 42}}, "user-key", false, false, "user-key"},
  };
  for (const Case& c : cases) {
    // A store for each row keeps one row's secret and fault switches out of the next.
    testing::FakeCredentialStore case_store;
    if (c.secret) case_store.put(accounts::curseforge_key_entry(), *c.secret);
    case_store.set_unavailable(c.unavailable);
    case_store.fail_reads(c.failing_reads);
    const json case_config = c.config;
    const Content case_services{http, clock, case_store, [&] { return case_config; }};
    EXPECT_EQ(curseforge_key(case_services), c.key) << c.label;
    EXPECT_EQ(content_providers(case_services), json({{"curseforge", c.key.has_value()}, {"modrinth", true}}))
        << c.label;
  }
}

TEST_F(CurseforgeKeyTest, AKeyOfTheRightShapeIsTestedWithItAloneThenStored) {
  // This key sits on two edges at once: 200 characters is the greatest length and '~' (0x7E) the
  // last printable ASCII character. One character more, or 0x7F, is refused in the next test.
  const std::string longest(200, '~');
  for (const std::string& key : {std::string("  $2a$10$abcdefghijklmnopqrstuv  "), longest}) {
    const std::string trimmed = key == longest ? longest : "$2a$10$abcdefghijklmnopqrstuv";
    // The log keeps growing over the loop, so the count is 0 before the first key and 1 before the
    // second; each save must add exactly one call.
    const size_t before = services.requests(kApi, kGamePath).size();
    EXPECT_EQ(set_key(key), R"({"curseforge":true})");
    EXPECT_EQ(stored(), trimmed);
    const std::vector<LoggedRequest> log = services.requests(kApi, kGamePath);
    ASSERT_EQ(log.size(), before + 1);
    const LoggedRequest& test_call = log.back();
    EXPECT_EQ(test_call.method, "GET");
    EXPECT_EQ(test_call.query, "");
    EXPECT_EQ(test_call.header("x-api-key"), trimmed);
    EXPECT_NE(test_call.header("Accept"), "application/json") << "the test call sends one extra header";
  }
}

TEST_F(CurseforgeKeyTest, AKeyOfTheWrongShapeIsNeverSent) {
  put("old-key");
  // The shapes are one character too many, a tab and a space inside, a letter outside ASCII, DEL,
  // and a trailing zero-width space. That last one isn't white space to the trimming, so it stays
  // and fails the check instead of vanishing.
  for (const std::string& key : {std::string(201, 'a'), std::string("abc\tdef"), std::string("abc def"),
                                 std::string("cl\xC3\xA9"), std::string("abc\x7F"), std::string("abc\xE2\x80\x8B")}) {
    EXPECT_EQ(set_key(key), "That doesn't look like a CurseForge API key.") << key;
  }
  EXPECT_TRUE(services.requests().empty());
  EXPECT_EQ(stored(), "old-key");
}

TEST_F(CurseforgeKeyTest, AnyFailureOfTheTestCallKeepsTheOldKey) {
  put("old-key");
  // A 200 status alone doesn't pass: the last reply has one, but its body isn't JSON, so the key
  // is refused as with a 403.
  for (const Reply& reply : {Reply::text(403, R"({"error":"forbidden"})"), Reply::text(401, ""), Reply::text(429, ""),
                             Reply::text(500, ""), Reply::text(200, "not json")}) {
    services.on(kApi, kGamePath, {reply});
    EXPECT_EQ(set_key("new-key"), kRefused) << reply.status;
    EXPECT_EQ(stored(), "old-key") << reply.status;
  }
  testing::reset_connection_seam();  // offline: every connection is refused
  EXPECT_EQ(set_key("new-key"), kRefused) << "offline";
  EXPECT_EQ(stored(), "old-key");
}

TEST_F(CurseforgeKeyTest, StoreFailuresHaveTheirOwnTexts) {
  put("old-key");
  store.set_unavailable(true);
  EXPECT_EQ(set_key("new-key"), "System keyring unavailable");
  EXPECT_EQ(set_key(""), "System keyring unavailable");
  EXPECT_TRUE(services.requests().empty()) << "nothing is sent when the store can't be reached";
  store.set_unavailable(false);

  store.fail_removes(true);
  EXPECT_EQ(set_key(" "), "Could not remove the CurseForge key.");
  store.fail_removes(false);

  store.fail_stores(true);
  EXPECT_EQ(set_key("new-key"), "Could not save the key in the system keyring.");
  // This is the only request so far: the unavailable store and the removal sent none, and this
  // save failed after its test call had passed.
  EXPECT_EQ(services.requests(kApi, kGamePath).size(), 1u);
  store.fail_stores(false);
  EXPECT_EQ(stored(), "old-key");

  store.fail_reads(true);  // the entry can be reached though its secret can't be read
  EXPECT_EQ(set_key("new-key"), R"({"curseforge":true})");
  EXPECT_EQ(stored(), "new-key");
}

TEST_F(CurseforgeKeyTest, RequestsCarryTheKeyInUseAndNeedOne) {
  EXPECT_EQ(curseforge_request(content, "/mods/search?gameId=432").error(), kNotConnected);
  EXPECT_TRUE(services.requests().empty());

  const network::Headers headers = curseforge_headers("k");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].name + ": " + headers[0].value, "x-api-key: k");
  EXPECT_EQ(headers[1].name + ": " + headers[1].value, "Accept: application/json");

  services.on(kApi, "/v1/mods/search", {Reply::text(200, R"({"data":[]})")});
  put("user-key");
  config = {{"curseforgeApiKey", "build-key"}};
  // The path is given without its version prefix: this goes out to /v1/mods/search with
  // gameId=432&classId=6 as the query.
  const Result<json> reply = curseforge_request(content, "/mods/search?gameId=432&classId=6");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json({{"data", json::array()}}));
  const std::vector<LoggedRequest> log = services.requests(kApi, "/v1/mods/search");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].query, "gameId=432&classId=6");
  EXPECT_EQ(log[0].header("x-api-key"), "build-key");
  EXPECT_EQ(log[0].header("Accept"), "application/json");

  // A 403 on an ordinary request has a text of its own; kRefused belongs to the saving of a key.
  services.on(kApi, "/v1/mods/1", {Reply::text(403, "")});
  EXPECT_EQ(curseforge_request(content, "/mods/1").error(),
            "CurseForge refused the request (HTTP 403). If it uses an API key, check it in Settings › Integrations.");
}

TEST_F(CurseforgeKeyTest, TheKeyIsDroppedWhenARedirectLeavesTheHost) {
  put("user-key");
  services.on(kApi, "/v1/mods/1", {Reply::redirect(302, "https://api.modrinth.com/v2/project/x")});
  services.on("api.modrinth.com", "/v2/project/x", {Reply::text(200, R"({"id":"x"})")});
  const Result<json> reply = curseforge_request(content, "/mods/1");
  ASSERT_TRUE(reply.ok()) << reply.error();
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("x-api-key"), "user-key");
  EXPECT_EQ(log[1].host, "api.modrinth.com");
  // Both CurseForge headers stay behind at the change of host: the key here, and the JSON Accept
  // checked below.
  EXPECT_EQ(log[1].header("x-api-key"), std::nullopt);
  EXPECT_NE(log[1].header("Accept"), "application/json");
}

}  // namespace
}  // namespace tolm::content
