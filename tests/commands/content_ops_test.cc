// The content ops that answer inside the dispatch call: the installed-content listing, the
// CurseForge key, whose text must stay out of every reply, event and file, and the search,
// category and project ops on the fake providers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/saved_sign_in.h"
#include "commands/dispatch_fixture.h"
#include "support/fake_credential_store.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::Reply;

// Long and unusual enough that finding it in any output means the key itself got there.
constexpr const char* kKey = "$2a$10$SecretKeyOfTheUser0123456789";

class ContentOpsTest : public DispatchTest {
 protected:
  // Gives one string for either outcome, the reply's JSON or the failure text. This JSON type
  // sorts its members by name, so expected texts must list them alphabetically.
  std::string reply_text(std::string_view op, const json& args = json::object()) {
    const Result<json> reply = dispatch(op, args);
    return reply.ok() ? reply->dump() : reply.error();
  }

  // Borrowed from the fakes, which the base class creates first and keeps for the whole test.
  testing::FakeCredentialStore* store = &fakes->credentials;
};

// The id is checked in steps, each with its own message: it must be text, then have the form of a
// game ID, then belong to an existing game. A game without any content gives an empty list and not
// an error.
TEST_F(ContentOpsTest, DiscoverInstalledListsThePresentEntries) {
  EXPECT_EQ(reply_text("discoverInstalled"), "Missing gameId.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", 7}}), "Missing gameId.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", "nope"}}), "Invalid game ID.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kOtherGameId}}), "Game no longer exists.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kGameId}}), "[]");

  const fs::path game = data_dir() / "games" / testing::kGameId;
  // Two entries are recorded but only one gets a file. a.jar exists under its .disabled name, so
  // it is listed by its plain path with enabled false, and gone.jar is left out.
  testing::write_file(game / "tolm-content.json",
                      R"({"items": {"mods/a.jar": {"title": "A"}, "mods/gone.jar": {"title": "G"}}, "schema": 1})");
  testing::write_file(game / "mods" / "a.jar.disabled", "a");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kGameId}}),
            R"([{"enabled":false,"path":"mods/a.jar","title":"A"}])");
}

TEST_F(ContentOpsTest, TheCurseforgeKeyStaysInTheKeyring) {
  testing::FakeServices services;
  // Saving a key first tries it on this address, so the test has to supply an answer.
  services.on("api.curseforge.com", "/v1/games/432", {Reply::text(200, R"({"data":{"id":432}})")});

  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":false,"modrinth":true})");
  // The spaces around the key must be trimmed before it is used, as the stored secret and the
  // request header are both compared with the bare key.
  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", std::string(" ") + kKey + " "}}), R"({"curseforge":true})");
  EXPECT_EQ(store->secret(accounts::curseforge_key_entry()), kKey);
  EXPECT_EQ(services.requests().at(0).header("x-api-key"), kKey);
  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":true,"modrinth":true})");
  EXPECT_EQ(reply_text("snapshot").find(kKey), std::string::npos);

  for (const auto& event : shell->events()) EXPECT_EQ(event.payload.find(kKey), std::string::npos) << event.event;
  for (const auto& call : shell->calls()) EXPECT_EQ(call.args.dump().find(kKey), std::string::npos) << call.name;
  // Walks the whole temporary root and not just the data directory inside it, so a file written
  // beside that directory is searched too.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_file(entry.path()).find(kKey), std::string::npos) << entry.path();
    }
  }

  // Anything that is not text counts as no key and clears the saved one instead of failing.
  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", 5}}), R"({"curseforge":false})") << "not text: removed";
  EXPECT_EQ(store->secret(accounts::curseforge_key_entry()), std::nullopt);

  // With the keyring entry gone, a key from the build configuration is enough for CurseForge to
  // count as connected, so clearing the user's key now answers true.
  fakes->build_config = [] { return json{{"curseforgeApiKey", "build-key"}}; };
  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", ""}}), R"({"curseforge":true})");
  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":true,"modrinth":true})");
}

TEST_F(ContentOpsTest, DiscoveryOpsAnswerFromTheProviders) {
  testing::FakeServices services;
  testing::FakeProviders providers(services);
  providers.add(testing::modrinth_project("AANobbMI", "sodium", "Sodium"));
  providers.add(testing::curseforge_mod(394468, "sodium-extra", "Sodium Extra"));
  providers.add_modrinth_category(testing::modrinth_category("world-gen", "mod"));

  // Empty gameId and version texts are accepted and do not narrow the search. No provider is
  // named, and the first hit is the Modrinth project.
  const Result<json> found = dispatch("discoverSearch", {{"query", "sod"}, {"gameId", ""}, {"version", ""}});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->at("hits").at(0).at("id"), "AANobbMI");
  EXPECT_EQ(reply_text("discoverCategories", {{"provider", "modrinth"}, {"kind", "mod"}}),
            R"([{"group":"categories","id":"world-gen","label":"World Gen"}])");
  // Leaving out the arguments gives the same answer as asking for Modrinth mods.
  EXPECT_EQ(reply_text("discoverCategories"), R"([{"group":"categories","id":"world-gen","label":"World Gen"}])");
  // Each dispatch builds a new Dispatcher, so a single request for two calls shows that the cache
  // lives outside it.
  EXPECT_EQ(providers.requests("api.modrinth.com", "/v2/tag/category").size(), 1u) << "one cache for the program";
  // Looked up by its short name here, while the search above reported the project's id.
  EXPECT_EQ(dispatch("discoverProject", {{"id", "sodium"}})->at("url"), "https://modrinth.com/mod/sodium");

  const std::string not_connected = "CurseForge isn't connected. Add an API key in Settings › Integrations.";
  EXPECT_EQ(reply_text("discoverSearch", {{"provider", "curseforge"}}), not_connected);
  EXPECT_EQ(reply_text("discoverProject", {{"provider", "curseforge"}, {"id", "394468"}}), not_connected);
  // Written straight to the keyring without the set op. The next call must pick it up, so the
  // earlier refusals may not be remembered.
  store->put(accounts::curseforge_key_entry(), testing::kTestCurseforgeKey);
  EXPECT_EQ(dispatch("discoverProject", {{"provider", "curseforge"}, {"id", "394468"}, {"kind", "mod"}})->at("title"),
            "Sodium Extra");
  EXPECT_EQ(reply_text("discoverSearch", {{"kind", "world"}}), "Unknown content type.");
}

}  // namespace
}  // namespace tolm::commands
