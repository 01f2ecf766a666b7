#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "support/temp_dir.h"

namespace tolm::accounts {
namespace {

constexpr const char* kNotConfigured =
    "Microsoft sign-in isn't configured in this build. You can use an Offline Profile meanwhile.";

TEST(BuildConfiguration, ReadersApplyTheMissingValueRules) {
  struct Case {
    const char* name;
    const char* text;
    bool discord, microsoft, updates;
    std::optional<std::string> client_id;  // nothing: sign-in refused
    std::string curseforge_key;
  } cases[] = {
      {"configured",
       R"({"schema": 1, "support": {"discordInviteUrl": "https://discord.gg/tolm"},
           "updates": {"endpoint": "https://releases.example/latest.json", "publicKey": "a2V5"},
           "microsoftClientId": "0c3f6a2e-5d1b-4c7e-9f80-1a2b3c4d5e6f", "curseforgeApiKey": "$2a$10$key"})",
       true, true, true, "0c3f6a2e-5d1b-4c7e-9f80-1a2b3c4d5e6f", "$2a$10$key"},
      {"nothing set", "{}", true, false, false, std::nullopt, ""},
      {"placeholder invite and empty texts",
       R"({"support": {"discordInviteUrl": "https://discord.gg/REPLACE_ME"}, "updates": {"endpoint": ""},
           "microsoftClientId": ""})",
       false, false, false, std::nullopt, ""},
      {"values that are not texts",
       R"({"support": {"discordInviteUrl": ["REPLACE_ME"]}, "updates": {"endpoint": true},
           "microsoftClientId": 42, "curseforgeApiKey": {"key": "abc"}})",
       true, false, false, std::nullopt, ""},
      {"parents that are not objects",
       R"({"support": "REPLACE_ME", "updates": ["https://releases.example/latest.json"]})", true, false, false,
       std::nullopt, ""},
      {"not an object at all", R"(["REPLACE_ME"])", true, false, false, std::nullopt, ""},
      {"endpoint without a public key, another schema",
       R"({"schema": 7, "updates": {"endpoint": "https://releases.example/latest.json", "publicKey": ""}})", true,
       false, true, std::nullopt, ""},
      {"key padded with white space", "{\"curseforgeApiKey\": \" \\t key-123\\u3000\\n\"}", true, false, false,
       std::nullopt, "key-123"},
      {"key of white space only", "{\"curseforgeApiKey\": \" \\u00a0\\t \"}", true, false, false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json config = parse_build_configuration(c.text);
    EXPECT_EQ(snapshot_configuration(config),
              (nlohmann::json{{"discord", c.discord}, {"microsoft", c.microsoft}, {"updates", c.updates}}));
    const Result<std::string> client_id = sign_in_client_id(config);
    if (c.client_id) {
      ASSERT_TRUE(client_id.ok()) << client_id.error();
      EXPECT_EQ(*client_id, *c.client_id);
    } else {
      ASSERT_FALSE(client_id.ok());
      EXPECT_EQ(client_id.error(), kNotConfigured);
    }
    EXPECT_EQ(build_curseforge_key(config), c.curseforge_key);
  }
}

TEST(BuildConfiguration, TextAtAKeyPath) {
  const nlohmann::json config = parse_build_configuration(
      R"({"support": {"email": "help@tolm.example", "knownIssuesUrl": null}, "microsoftClientId": "id"})");
  EXPECT_EQ(build_config_text(config, {"support", "email"}), "help@tolm.example");
  EXPECT_EQ(build_config_text(config, {"support", "knownIssuesUrl"}), "");
  EXPECT_EQ(build_config_text(config, {"support", "email", "deeper"}), "");
  EXPECT_EQ(build_config_text(config, {"support"}), "");
  EXPECT_EQ(build_config_text(config, {"microsoftClientId"}), "id");
}

TEST(BuildConfiguration, EmbedsTheConfiguredFileAsItIs) {
  EXPECT_EQ(embedded_build_configuration(), testing::read_file(TOLM_BUILD_CONFIGURATION_FILE));
  EXPECT_TRUE(build_config().is_object());
}

TEST(BuildConfiguration, CommittedFileConfiguresNoClientNoKeyAndNoFeed) {
  const nlohmann::json config = parse_build_configuration(testing::read_file(TOLM_COMMITTED_CONFIGURATION_FILE));
  EXPECT_EQ(config["schema"], 1);
  EXPECT_EQ(snapshot_configuration(config),
            (nlohmann::json{{"discord", false}, {"microsoft", false}, {"updates", false}}));
  EXPECT_EQ(sign_in_client_id(config).error(), kNotConfigured);
  EXPECT_FALSE(config.contains("curseforgeApiKey"));
  EXPECT_EQ(build_config_text(config, {"updates", "publicKey"}), "");
}

TEST(BuildConfigurationDeathTest, TextThatIsNotJsonStopsTheProgram) {
  EXPECT_DEATH(parse_build_configuration(R"({"schema": 1,)"), "valid build configuration");
}

}  // namespace
}  // namespace tolm::accounts
