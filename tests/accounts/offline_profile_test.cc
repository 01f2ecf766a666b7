#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "accounts/accounts.h"

namespace tolm::accounts {
namespace {

TEST(OfflineName, ThreeToSixteenAsciiLettersDigitsOrUnderscores) {
  for (const char* name : {"abc", "Steve_99", "ABCDEFGHIJKLMNOP", "___", "007"}) {
    EXPECT_TRUE(check_offline_name(name).ok()) << name;
  }
  using namespace std::string_literals;
  for (const std::string& name : {""s, "ab"s, "ABCDEFGHIJKLMNOPQ"s, "Jean-Luc"s, "two words"s, "Jürgen"s, "ééé"s,
                                  "abc\0def"s, " Steve"s, "Steve\n"s}) {
    const Status checked = check_offline_name(name);
    ASSERT_FALSE(checked.ok()) << name;
    EXPECT_EQ(checked.error(), "Use 3\u201316 letters, numbers or underscores.") << name;
  }
}

TEST(OfflineName, SameNameIgnoresOnlyAsciiLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Steve", "steve", true},
      {"Steve", "STEVE", true},
      {"Steve", "Steve", true},
      {"Steve", "Steve_", false},
      {"Steve", "Stevo", false},
      {"Ab_1", "aB_1", true},
      {"\xC3\x89va", "\xC3\xA9va", false},  // É and é differ: only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(same_profile_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(OfflineUuid, Version3OfTheNameAsTyped) {
  EXPECT_EQ(offline_uuid("Notch"), "b50ad385-829d-3141-a216-7e7d7539ba7f");
  EXPECT_NE(offline_uuid("notch"), offline_uuid("Notch"));
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-3[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (const char* name : {"Steve", "steve", "___", "ABCDEFGHIJKLMNOP", "x9_Z"}) {
    EXPECT_TRUE(std::regex_match(offline_uuid(name), shape)) << name << " " << offline_uuid(name);
    EXPECT_EQ(offline_uuid(name), offline_uuid(name));
  }
}

TEST(Capabilities, OnlyMicrosoftAccountsGetOnlineFeatures) {
  EXPECT_EQ(account_capabilities("microsoft"), (nlohmann::json{{"lan", true},
                                                               {"offlineServers", true},
                                                               {"onlineServers", true},
                                                               {"ownership", true},
                                                               {"personalSkin", true},
                                                               {"realms", true},
                                                               {"singleplayer", true}}));
  const nlohmann::json offline{{"lan", true},         {"offlineServers", true}, {"onlineServers", false},
                               {"ownership", false},  {"personalSkin", false},  {"realms", false},
                               {"singleplayer", true}};
  for (const char* kind : {"offline", "Microsoft", "microsoft ", ""}) {
    EXPECT_EQ(account_capabilities(kind), offline) << '"' << kind << '"';
  }
}

}  // namespace
}  // namespace tolm::accounts
