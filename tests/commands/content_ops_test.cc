// The content ops that answer inside the dispatch call: the installed-content listing and the
// CurseForge key, whose text must stay out of every reply, event and file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/saved_sign_in.h"
#include "commands/dispatch_fixture.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::Reply;

constexpr const char* kKey = "$2a$10$SecretKeyOfTheUser0123456789";

class ContentOpsTest : public DispatchTest {
 protected:
  std::string reply_text(std::string_view op, const json& args = json::object()) {
    const Result<json> reply = dispatch(op, args);
    return reply.ok() ? reply->dump() : reply.error();
  }

  testing::FakeCredentialStore* store = &fakes->credentials;
};

TEST_F(ContentOpsTest, DiscoverInstalledListsThePresentEntries) {
  EXPECT_EQ(reply_text("discoverInstalled"), "Missing gameId.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", 7}}), "Missing gameId.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", "nope"}}), "Invalid game ID.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kOtherGameId}}), "Game no longer exists.");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kGameId}}), "[]");

  const fs::path game = data_dir() / "games" / testing::kGameId;
  testing::write_file(game / "tolm-content.json",
                      R"({"items": {"mods/a.jar": {"title": "A"}, "mods/gone.jar": {"title": "G"}}, "schema": 1})");
  testing::write_file(game / "mods" / "a.jar.disabled", "a");
  EXPECT_EQ(reply_text("discoverInstalled", {{"gameId", testing::kGameId}}),
            R"([{"enabled":false,"path":"mods/a.jar","title":"A"}])");
}

TEST_F(ContentOpsTest, TheCurseforgeKeyStaysInTheKeyring) {
  testing::FakeServices services;
  services.on("api.curseforge.com", "/v1/games/432", {Reply::text(200, R"({"data":{"id":432}})")});

  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":false,"modrinth":true})");
  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", std::string(" ") + kKey + " "}}), R"({"curseforge":true})");
  EXPECT_EQ(store->secret(accounts::curseforge_key_entry()), kKey);
  EXPECT_EQ(services.requests().at(0).header("x-api-key"), kKey);
  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":true,"modrinth":true})");
  EXPECT_EQ(reply_text("snapshot").find(kKey), std::string::npos);

  for (const auto& event : shell->events()) EXPECT_EQ(event.payload.find(kKey), std::string::npos) << event.event;
  for (const auto& call : shell->calls()) EXPECT_EQ(call.args.dump().find(kKey), std::string::npos) << call.name;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_file(entry.path()).find(kKey), std::string::npos) << entry.path();
    }
  }

  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", 5}}), R"({"curseforge":false})") << "not text: removed";
  EXPECT_EQ(store->secret(accounts::curseforge_key_entry()), std::nullopt);

  fakes->build_config = [] { return json{{"curseforgeApiKey", "build-key"}}; };
  EXPECT_EQ(reply_text("setCurseforgeKey", {{"key", ""}}), R"({"curseforge":true})");
  EXPECT_EQ(reply_text("discoverProviders"), R"({"curseforge":true,"modrinth":true})");
}

}  // namespace
}  // namespace tolm::commands
