// The avatar cache: its file names, the refresh from a profile answer against the fake texture
// host, and accountSkin for Microsoft and offline accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "network/shared_client.h"
#include "platform/linux/linux_file_system.h"
#include "skins/skins.h"
#include "support/fake_clock.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/png_writer.h"
#include "support/skin_hosts.h"
#include "support/temp_dir.h"

namespace tolm::skins {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::Reply;
using testing::write_file;

// The same id with and without dashes. The cache file is named after the plain form.
constexpr const char* kProfileId = "069a79f4-44e9-4726-a5be-fca90e38aaf5";
constexpr const char* kPlainId = "069a79f444e94726a5befca90e38aaf5";

// Sets up a texture host, an account store and an empty data folder for each case. Both texture
// ids serve the same picture, so it is the number of requests and the stored address that tell
// which one was fetched. Members are built in declaration order, so those that others are built
// from come first.
class AvatarCacheTest : public ::testing::Test {
 protected:
  AvatarCacheTest() {
    testing::serve_texture(services, id, png);
    testing::serve_texture(services, other_id, png);
  }

  fs::path data_dir() const { return root / "data"; }
  fs::path cache_file() const { return data_dir() / "cache" / "avatars" / (std::string(kPlainId) + ".json"); }

  // A profile answer whose skins are `entries`.
  static json profile(json entries, json id = kProfileId) {
    // Both the entries and the id are JSON, so that cases can pass a string, null or a number
    // where a real answer has a list or text.
    return {{"id", std::move(id)}, {"name", "Notch"}, {"skins", std::move(entries)}, {"capes", json::array()}};
  }
  static json skin(const std::string& url, const char* state = "ACTIVE", const char* variant = "CLASSIC") {
    return {{"id", "s1"}, {"state", state}, {"url", url}, {"variant", variant}};
  }

  // Counts every request that reached the fake services, so an unchanged number means the cache
  // was enough.
  size_t downloads() const { return services.requests().size(); }

  void add_account(const char* account_id, const char* kind, const char* uuid) {
    model::Account account;
    account.id = account_id;
    account.name = "Player";
    account.kind = kind;
    account.uuid = uuid;
    // The account goes straight into the shared state, without a sign-in or any check of its uuid.
    core->state.with([&](model::Data& data) { data.accounts.push_back(std::move(account)); });
  }

  const std::string id = testing::texture_id();
  const std::string other_id = testing::texture_id(1);
  const std::string png = testing::png_file({});
  // The cached picture is what validation returns for the PNG, not simply the downloaded bytes.
  const std::string expected = png_data_url(validate_texture_png(png, false).value());
  testing::TempDataDir root;
  testing::FakeServices services;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  testing::FakeClock clock;
  const Skins skins{http, clock};
  std::shared_ptr<model::Core> core = testing::core_with_games(data_dir(), {});
};

TEST(AvatarCachePath, OneFilePerProfileWhateverItsForm) {
  const fs::path expected = fs::path("/d") / "cache" / "avatars" / (std::string(kPlainId) + ".json");
  // Dashes and upper case must not matter, or one profile would end up with several files.
  for (const char* id :
       {kProfileId, kPlainId, "069A79F4-44E9-4726-A5BE-FCA90E38AAF5", "069A79F444E94726A5BEFCA90E38AAF5"}) {
    const Result<fs::path> path = avatar_cache_path("/d", id);
    ASSERT_TRUE(path.ok()) << id << ": " << path.error();
    EXPECT_EQ(*path, expected) << id;
  }
  // The third has one digit too few, and the last shows that spaces aren't trimmed. The path-like
  // text must fail before it can become part of a file name.
  for (const char* id : {"", "nope", "069a79f4-44e9-4726-a5be-fca90e38aaf", "../../../etc/passwd",
                         " 069a79f444e94726a5befca90e38aaf5"}) {
    const Result<fs::path> path = avatar_cache_path("/d", id);
    ASSERT_FALSE(path.ok()) << id;
    EXPECT_EQ(path.error(), "Invalid profile ID.") << id;
  }
}

TEST_F(AvatarCacheTest, TheActiveSkinIsWrittenPrettyAndDownloadedOncePerAddress) {
  // The inactive skin comes first, so code that simply took the first entry would cache the wrong
  // address.
  const json answer =
      profile({skin(testing::texture_url(other_id), "INACTIVE"), skin(testing::texture_url(id), "ACTIVE", "SLIM")});
  ASSERT_TRUE(cache_profile_skin(skins, *core, answer).ok());
  // Compares the exact text: two spaces of indent, keys in alphabetical order, no line break at
  // the end, and SLIM stored in lower case.
  EXPECT_EQ(read_file(cache_file()), "{\n  \"skin\": \"" + expected + "\",\n  \"url\": \"" + testing::texture_url(id) +
                                         "\",\n  \"variant\": \"slim\"\n}");
  // Only the active skin's texture was requested.
  EXPECT_EQ(downloads(), 1u);

  // The same address again, under the plain form of the id: no download.
  ASSERT_TRUE(cache_profile_skin(skins, *core, profile({skin(testing::texture_url(id))}, kPlainId)).ok());
  // Still 1: both forms of the id lead to the same file, and the address stored there matches.
  EXPECT_EQ(downloads(), 1u);

  // Another address: downloaded and written anew, with its own variant.
  ASSERT_TRUE(cache_profile_skin(skins, *core, profile({skin(testing::texture_url(other_id))})).ok());
  EXPECT_EQ(downloads(), 2u);
  EXPECT_EQ(json::parse(read_file(cache_file())),
            (json{{"skin", expected}, {"url", testing::texture_url(other_id)}, {"variant", "classic"}}));
}

TEST_F(AvatarCacheTest, AStaleOrDamagedFileIsReplaced) {
  // Text that doesn't parse, an object without an address, and JSON that isn't an object. None can
  // prove which texture it holds, so each must lead to a download.
  for (const std::string& text : {std::string("{not json"), std::string(R"({"skin":"x"})"), std::string("[1]")}) {
    write_file(cache_file(), text);
    ASSERT_TRUE(cache_profile_skin(skins, *core, profile({skin(testing::texture_url(id))})).ok()) << text;
    EXPECT_EQ(json::parse(read_file(cache_file()))["skin"], expected) << text;
  }
  // One for each damaged text. write_file puts the next one over the good file from the pass
  // before, so nothing is left to reuse.
  EXPECT_EQ(downloads(), 3u);
}

TEST_F(AvatarCacheTest, NoActiveSkinDeletesTheFile) {
  // No active entry, an empty list, and skins that aren't a list at all count alike as having no
  // skin. That is a success and not a failure.
  for (const json& entries :
       {json::array({skin(testing::texture_url(id), "INACTIVE")}), json::array(), json("none"), json(nullptr)}) {
    write_file(cache_file(), "{}");
    ASSERT_TRUE(cache_profile_skin(skins, *core, profile(entries)).ok()) << entries.dump();
    EXPECT_FALSE(fs::exists(cache_file())) << entries.dump();
    // Also when there is nothing to delete.
    ASSERT_TRUE(cache_profile_skin(skins, *core, profile(entries)).ok()) << entries.dump();
  }
  // Deleting needs nothing from the texture host.
  EXPECT_EQ(downloads(), 0u);
}

TEST_F(AvatarCacheTest, RefreshFailuresLeaveTheFileAsItWas) {
  json no_url = skin("x");
  // One entry lacks the address and the other has a number there. Both must give the same message.
  no_url.erase("url");
  json number_url = skin("x");
  number_url["url"] = 7;
  // The cases fail at successive steps: the id, the entry's address, the check of its host, and
  // the download. The last uses texture 2, which the fixture doesn't serve.
  const struct {
    const char* label;
    json profile;
    const char* message;
  } cases[] = {
      {"no id", json{{"skins", json::array({skin(testing::texture_url(id))})}}, "Profile ID missing"},
      {"number id", profile({skin(testing::texture_url(id))}, 5), "Profile ID missing"},
      {"bad id", profile({skin(testing::texture_url(id))}, "Notch"), "Invalid profile ID."},
      {"no url", profile({no_url}), "Skin has no texture."},
      {"number url", profile({number_url}), "Skin has no texture."},
      {"not official", profile({skin("https://example.com/texture/" + id)}),
       "Use an official textures.minecraft.net texture URL or a player name."},
      {"missing texture", profile({skin(testing::texture_url(testing::texture_id(2)))}),
       "No Minecraft profile or texture was found."},
  };
  // It holds no address, so no case can take the texture for already cached and succeed early.
  write_file(cache_file(), R"({"skin":"old"})");
  for (const auto& c : cases) {
    const Status status = cache_profile_skin(skins, *core, c.profile);
    ASSERT_FALSE(status.ok()) << c.label;
    EXPECT_EQ(status.error(), c.message) << c.label;
    // The old content must survive byte for byte, even when the failure comes as late as the
    // download.
    EXPECT_EQ(read_file(cache_file()), R"({"skin":"old"})") << c.label;
  }
}

TEST_F(AvatarCacheTest, AccountSkinAnswersTheCacheOrTheSavedLook) {
  // The uuid is plain and in upper case, yet its account must find the file that cache_file()
  // names.
  add_account("ms-1", "microsoft", "069A79F444E94726A5BEFCA90E38AAF5");
  add_account("ms-bad", "microsoft", "Broken");
  add_account("off-1", "offline", "c0ffee00-0000-3000-8000-000000000000");

  const auto answer = [&](const char* account) { return account_skin(skins, *core, account); };
  const auto expect_answer = [&](const char* account, const json& value, const char* label) {
    const Result<json> got = answer(account);
    ASSERT_TRUE(got.ok()) << label << ": " << got.error();
    EXPECT_EQ(*got, value) << label;
  };

  // An unknown account or a broken id is an error, whereas a picture that merely isn't there is
  // answered with null.
  const Result<json> unknown = answer("nobody");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Account not found.");
  const Result<json> bad = answer("ms-bad");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid profile ID.");

  expect_answer("ms-1", nullptr, "no cache file");
  write_file(cache_file(), "{not json");
  expect_answer("ms-1", nullptr, "not JSON");
  write_file(cache_file(), R"({"url":"x"})");
  expect_answer("ms-1", nullptr, "no skin");
  write_file(cache_file(), R"({"skin":42})");
  // The cached value is passed on as it stands, whatever its type. The saved look of an offline
  // account is stricter, as the case with a 5 below shows.
  expect_answer("ms-1", 42, "hand-edited number");
  // The hand-edited file has no address, so the refresh downloads the texture and replaces it.
  ASSERT_TRUE(cache_profile_skin(skins, *core, profile({skin(testing::texture_url(other_id))})).ok());
  expect_answer("ms-1", expected, "refreshed");

  expect_answer("off-1", nullptr, "no saved look");
  // Offline accounts are answered from the saved look in the data folder and not from the avatar
  // cache.
  write_file(data_dir() / "skin-studio.json", R"({"skin":5})");
  expect_answer("off-1", nullptr, "look without a text skin");
  write_file(data_dir() / "skin-studio.json", "{oops");
  expect_answer("off-1", nullptr, "damaged look");
  platform::LinuxFileSystem files;
  const Result<json> saved = write_skin_look(files, data_dir(), {{"skin", png_data_url(png)}, {"variant", "classic"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Compared with the look that the write returned, so the case doesn't depend on how saving
  // treats the picture.
  expect_answer("off-1", (*saved)["skin"], "saved look");
}

}  // namespace
}  // namespace tolm::skins
