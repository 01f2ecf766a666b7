// Project pages from both providers: the identifier check before any request, the page made of
// each provider's object, and the cases where the provider leaves members out.
#include "content/project_page.h"

#include <gtest/gtest.h>

#include <string>

#include "content/provider_fixture.h"

namespace tolm::content {
namespace {
using nlohmann::json;
using testing::kCurseforgeApi;
using testing::kModrinthApi;

// Asks for project pages from both providers and compares the JSON made from their objects. Each
// test sets up the fake provider, calls page and looks at the reply, and at the logged requests
// where it matters what was sent. The id is checked first, then the provider, then the CurseForge
// key, and only after these does a request go out. Missing or misshapen members become null or
// empty values instead of failing the page.
class ProjectPageTest : public ProviderTest {
 protected:
  Result<json> page(const json& args) { return project_details(content, args); }
};

TEST_F(ProjectPageTest, AnIdIsCheckedBeforeAnyRequest) {
  // With a key in place, the CurseForge rows can't pass merely because the provider isn't
  // connected.
  connect_curseforge();
  const json bad_ids[] = {json(std::string(65, 'a')), "sodium.jar", "", nullptr, 42, "../v2/user", "s\xC3\xA9"};
  for (const json& id : bad_ids) {
    // "elsewhere" is no provider, yet the answer is still about the id, which proves that the id
    // is checked first.
    for (const char* provider : {"modrinth", "curseforge", "elsewhere"}) {
      json args = {{"provider", provider}};
      // The null in the list stands for args without an id; the 42 is sent as a number and refused
      // for not being text.
      if (!id.is_null()) args["id"] = id;
      EXPECT_EQ(text_of(page(args)), "Invalid project ID.") << id << " " << provider;
    }
  }
  EXPECT_TRUE(services.requests().empty());
  EXPECT_EQ(text_of(page({{"id", "sodium"}, {"provider", "elsewhere"}})), "Unknown content source.");
  // The word "sodium" passes the id check for CurseForge as well, which isn't limited to digits.
  // It ends in a 404 because no such mod was added.
  EXPECT_EQ(text_of(page({{"id", "sodium"}, {"provider", "curseforge"}, {"kind", "mod"}})),
            "CurseForge doesn't have that (HTTP 404). It may have been removed.");
}

TEST_F(ProjectPageTest, AModrinthProjectByIdOrSlug) {
  providers.add(testing::modrinth_project("AANobbMI", "sodium", "Sodium"));
  const Result<json> by_slug = page({{"id", "sodium"}, {"provider", "modrinth"}});
  ASSERT_TRUE(by_slug.ok()) << by_slug.error();
  // The whole object is compared, so a member added to the page or left out of it fails here. The
  // id is the project's own, though the slug was asked for.
  EXPECT_EQ(*by_slug, json::parse(R"({
    "body": "# Sodium\n\nThe long description.", "categories": ["optimization", "fabric"],
    "description": "Sodium in one line.", "downloads": 1000, "follows": 50,
    "gallery": [{"title": "In game", "url": "https://cdn.modrinth.com/data/AANobbMI/images/shot.png"}],
    "icon": "https://cdn.modrinth.com/data/AANobbMI/icon.png", "id": "AANobbMI", "kind": "mod", "license": "MIT",
    "links": {"discord": "https://discord.gg/example", "issues": "https://github.com/example/sodium/issues",
              "source": "https://github.com/example/sodium", "wiki": null},
    "provider": "modrinth", "slug": "sodium", "title": "Sodium", "updated": "2024-05-06T07:08:09.123456Z",
    "url": "https://modrinth.com/mod/sodium"})"));
  // Without a provider the page comes from Modrinth.
  EXPECT_EQ(page({{"id", "AANobbMI"}}).value(), *by_slug);
  EXPECT_EQ(providers.requests(kModrinthApi, "/v2/project/AANobbMI").size(), 1u);
}

TEST_F(ProjectPageTest, ModrinthMembersMissingOrOfAnotherShape) {
  std::string long_body;
  for (int i = 0; i < 20'000; ++i) long_body += "a\xC3\xA9";  // 40,000 characters, 60,000 bytes
  std::string cut;
  // The body is cut at 30,000 characters: 15,000 pairs of two, which take 45,000 bytes. A limit
  // counted in bytes would keep just 10,000 pairs, and could split the two bytes of an é in other
  // texts.
  for (int i = 0; i < 15'000; ++i) cut += "a\xC3\xA9";

  testing::ModrinthProject bare = testing::modrinth_project("P7dR8mSH", "fabric-api", "Fabric API");
  for (const char* key : {"slug", "project_type", "license", "gallery", "discord_url"}) bare.project.erase(key);
  bare.project["body"] = long_body;
  providers.add(bare);
  const Result<json> reply = page({{"id", "P7dR8mSH"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->at("body"), cut);
  EXPECT_EQ(reply->at("url"), "https://modrinth.com/mod/P7dR8mSH");
  EXPECT_EQ(reply->at("slug"), nullptr);
  EXPECT_EQ(reply->at("kind"), nullptr);
  EXPECT_EQ(reply->at("license"), nullptr);
  EXPECT_EQ(reply->at("gallery"), json::array());
  EXPECT_EQ(reply->at("links").at("discord"), nullptr);

  testing::ModrinthProject odd = testing::modrinth_project("odd1", "odd", "Odd", "shader");
  odd.project["body"] = 5;
  odd.project["license"] = "MIT";
  // A gallery entry that is plain text isn't dropped: it gives an item whose title and url are
  // both null, so the list keeps its length.
  odd.project["gallery"] = {"https://cdn.modrinth.com/x.png", {{"url", "u"}}};
  providers.add(odd);
  const Result<json> odd_page = page({{"id", "odd"}});
  ASSERT_TRUE(odd_page.ok()) << odd_page.error();
  EXPECT_EQ(odd_page->at("body"), "");
  EXPECT_EQ(odd_page->at("license"), nullptr);
  EXPECT_EQ(odd_page->at("gallery"), json::parse(R"([{"title":null,"url":null},{"title":null,"url":"u"}])"));
  EXPECT_EQ(odd_page->at("url"), "https://modrinth.com/shader/odd");

  // A reply that is no object still makes a page. Its address uses the id from the request, as
  // there is no other source for it.
  providers.set_body(kModrinthApi, "/v2/project/arr", json::array());
  EXPECT_EQ(text_of(page({{"id", "arr"}})),
            R"({"body":"","categories":null,"description":null,"downloads":null,"follows":null,"gallery":[],)"
            R"("icon":null,"id":null,"kind":null,"license":null,"links":{"discord":null,"issues":null,)"
            R"("source":null,"wiki":null},"provider":"modrinth","slug":null,"title":null,"updated":null,)"
            R"("url":"https://modrinth.com/mod/arr"})");
  providers.fail(kModrinthApi, "/v2/project/gone", 404);
  EXPECT_EQ(text_of(page({{"id", "gone"}})), "Modrinth doesn't have that (HTTP 404). It may have been removed.");
}

TEST_F(ProjectPageTest, ACurseforgeMod) {
  EXPECT_EQ(text_of(page({{"id", "238222"}, {"provider", "curseforge"}})), kNotConnected);
  EXPECT_TRUE(services.requests().empty());

  connect_curseforge();
  // The mod's id is a number here, while the page gives it as the text "238222".
  providers.add(testing::curseforge_mod(238222, "jei", "Just Enough Items"));
  const Result<json> reply = page({{"id", "238222"}, {"provider", "curseforge"}, {"kind", "mod"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json::parse(R"({
    "body": "", "categories": ["Performance"], "description": "Just Enough Items in one line.",
    "downloads": 123456, "follows": 77,
    "gallery": [{"title": "In game", "url": "https://media.forgecdn.net/attachments/238222/shot.png"}],
    "icon": "https://media.forgecdn.net/attachments/238222/thumb/logo.png", "id": "238222", "kind": "mod",
    "license": null,
    "links": {"discord": null, "issues": "https://www.curseforge.com/minecraft/mc-mods/jei/issues", "source": null,
              "wiki": "https://www.curseforge.com/minecraft/mc-mods/jei/wiki"},
    "provider": "curseforge", "slug": "jei", "title": "Just Enough Items", "updated": "2024-05-06T07:08:09.123456Z",
    "url": "https://www.curseforge.com/minecraft/mc-mods/jei"})"));
  const testing::LoggedRequest sent = providers.requests(kCurseforgeApi, "/v1/mods/238222").at(0);
  EXPECT_EQ(sent.header("x-api-key"), testing::kTestCurseforgeKey);
  EXPECT_EQ(sent.query, "");

  // For CurseForge the kind is copied from the args, not worked out from the mod: the same mod is
  // a "shader" when the caller says so.
  EXPECT_EQ(page({{"id", "238222"}, {"provider", "curseforge"}, {"kind", "shader"}})->at("kind"), "shader");
  EXPECT_EQ(page({{"id", "238222"}, {"provider", "curseforge"}})->at("kind"), nullptr) << "no kind: null";

  providers.set_body(kCurseforgeApi, "/v1/mods/17", {{"data", {{"categories", "x"}, {"screenshots", 3}}}});
  const Result<json> odd = page({{"id", "17"}, {"provider", "curseforge"}, {"kind", "mod"}});
  ASSERT_TRUE(odd.ok()) << odd.error();
  // Categories of the wrong type give an empty list here, where the Modrinth page without them has
  // null.
  EXPECT_EQ(odd->at("categories"), json::array());
  EXPECT_EQ(odd->at("gallery"), json::array());
  // The object has no id, so the requested one is used; the title has nothing to fall back on and
  // stays null.
  EXPECT_EQ(odd->at("id"), "17");
  EXPECT_EQ(odd->at("title"), nullptr);
}

}  // namespace
}  // namespace tolm::content
