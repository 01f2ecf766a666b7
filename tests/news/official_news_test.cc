// The op news: its cache of 899 s, offline answers, the pick of the newest Java entry and the
// article-link guard.
#include <filesystem>
#include <string>

#include "news_fixture.h"

namespace tolm::news {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::seconds;

json item(const json& entry, bool cached) {
  return {{"cached", cached}, {"date", entry["date"]}, {"link", entry["readMoreLink"]}, {"title", entry["title"]}};
}

class OfficialNewsTest : public NewsTest {
 protected:
  const json old_entry = article("Stored", "2024-01-01");
  const json new_entry = article("Served", "2024-02-01");
  const json stored = entries({old_entry});
  const json served = entries({new_entry});
};

TEST_F(OfficialNewsTest, AStoredCopyIsUsedUntilItIsNineHundredSecondsOld) {
  struct Case {
    seconds age;
    bool asks;
  };
  for (const Case& c :
       {Case{seconds(599), false}, Case{seconds(899), false}, Case{seconds(900), true}, Case{seconds(-1), true}}) {
    *news_document = served;
    store(news_cache(), stored, c.age);
    const size_t before = requests(kNews);
    const Result<json> answer = fetch_official_news(news, *core);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(requests(kNews) - before, c.asks ? 1u : 0u) << "age " << c.age.count();
    EXPECT_EQ(*answer, item(c.asks ? new_entry : old_entry, false)) << "age " << c.age.count();
    EXPECT_EQ(testing::read_file(news_cache()), (c.asks ? served : stored).dump(2));
  }
}

TEST_F(OfficialNewsTest, OfflineAnswersTheStoredItemMarkedCachedOnlyWhenItHadToAsk) {
  go_offline();
  store(news_cache(), stored, seconds(900));
  EXPECT_EQ(fetch_official_news(news, *core).value(), item(old_entry, true));

  set_age(news_cache(), seconds(10));
  const size_t before = requests(kNews);
  EXPECT_EQ(fetch_official_news(news, *core).value(), item(old_entry, false));
  EXPECT_EQ(requests(kNews), before) << "a young copy was asked for again";

  fs::remove(news_cache());
  EXPECT_EQ(error_of(fetch_official_news(news, *core)), "Official news is unavailable while offline.");
}

TEST_F(OfficialNewsTest, AReplyWithoutAJavaEntryIsNotStored) {
  *news_document = entries({article("Bedrock", "2024-03-01", kArticle, {"Bedrock"})});
  EXPECT_EQ(error_of(fetch_official_news(news, *core)), "Official news is unavailable while offline.");
  EXPECT_FALSE(fs::exists(news_cache()));

  store(news_cache(), stored, seconds(900));
  EXPECT_EQ(fetch_official_news(news, *core).value(), item(old_entry, true));
  EXPECT_EQ(testing::read_file(news_cache()), stored.dump(2));
}

TEST_F(OfficialNewsTest, AStoredCopyWithoutAJavaEntryIsNotKept) {
  store(news_cache(), entries({article("Bedrock", "2024-03-01", kArticle, {"Bedrock"})}), seconds(1));
  *news_document = served;
  EXPECT_EQ(fetch_official_news(news, *core).value(), item(new_entry, false));
  EXPECT_EQ(requests(kNews), 1u);
}

TEST(PickLatestJavaNews, PicksTheGreatestDateTextOfTheValidJavaEntries) {
  struct Case {
    const char* name;
    std::vector<json> entries;
    std::optional<size_t> picked;  // index into entries
  };
  const std::string title499(499, 't');
  const std::string title500(500, 't');
  const std::vector<Case> cases = {
      {"the later of two equal dates", {article("A", "2024-05-01"), article("B", "2024-05-01")}, 1},
      {"a time sorts above the bare date", {article("A", "2024-05-01T10:00:00Z"), article("B", "2024-05-01")}, 0},
      {"the greatest date wherever it stands",
       {article("A", "2024-04-01"), article("B", "2024-06-01"), article("C", "2024-05-01")},
       1},
      {"a title of 499 bytes", {article(title499, "2024-05-01")}, 0},
      {"a title of 500 bytes", {article(title500, "2024-05-01")}, std::nullopt},
      {"a title of spaces", {article("   ", "2024-05-01")}, std::nullopt},
      {"a title of other white space", {article("\t\n\u3000", "2024-05-01")}, std::nullopt},
      {"a leap day", {article("A", "2024-02-29")}, 0},
      {"no leap day", {article("A", "2023-02-29")}, std::nullopt},
      {"the thirty-first of April", {article("A", "2024-04-31")}, std::nullopt},
      {"month thirteen", {article("A", "2024-13-01")}, std::nullopt},
      {"a short date", {article("A", "2024-5-01")}, std::nullopt},
      {"nine bytes", {article("A", "2024-05-0")}, std::nullopt},
      {"slashes", {article("A", "2024/05/01")}, std::nullopt},
      {"Bedrock only", {article("A", "2024-05-01", kArticle, {"Bedrock"})}, std::nullopt},
      {"Java among others", {article("A", "2024-05-01", kArticle, {"Bedrock", "Java"})}, 0},
      {"java in lower case", {article("A", "2024-05-01", kArticle, {"java"})}, std::nullopt},
      {"a refused link", {article("A", "2024-05-01", "http://www.minecraft.net/article/a")}, std::nullopt},
      {"a valid entry after an invalid later one",
       {article("A", "2024-05-01"), article("B", "2024-06-01", "https://minecraft.net/news/b")},
       0},
  };
  for (const Case& c : cases) {
    const std::optional<json> picked = pick_latest_java_news(entries(c.entries));
    if (c.picked) {
      EXPECT_EQ(picked, item(c.entries[*c.picked], false)) << c.name;
    } else {
      EXPECT_EQ(picked, std::nullopt) << c.name;
    }
  }
  json entry = article("A", "2024-05-01");
  entry.erase("date");
  EXPECT_EQ(pick_latest_java_news(entries({entry})), std::nullopt) << "no date";
  EXPECT_EQ(pick_latest_java_news(json{{"entries", {{"title", "x"}}}}), std::nullopt);
  EXPECT_EQ(pick_latest_java_news(json::array()), std::nullopt);
  EXPECT_EQ(pick_latest_java_news(json{{"entries", "none"}}), std::nullopt);
}

TEST(ArticleLinks, OnlySecureArticlePagesOfTheMinecraftSitePass) {
  struct Case {
    const char* link;
    bool allowed;
  };
  for (const Case& c : {
           Case{"https://www.minecraft.net/en-us/article/caves", true},
           Case{"https://minecraft.net/article/caves", true},
           Case{"https://WWW.MineCraft.NET/en-us/article/caves", true},
           Case{"https://www.minecraft.net:443/en-us/article/caves", true},
           Case{"http://www.minecraft.net/en-us/article/caves", false},
           Case{"https://player@www.minecraft.net/en-us/article/caves", false},
           Case{"https://player:secret@www.minecraft.net/en-us/article/caves", false},
           Case{"https://:secret@www.minecraft.net/en-us/article/caves", false},
           Case{"https://www.minecraft.net:8443/en-us/article/caves", false},
           Case{"https://launcher.minecraft.net/en-us/article/caves", false},
           Case{"https://minecraft.net.evil.example/article/caves", false},
           Case{"https://evil.example/www.minecraft.net/article/caves", false},
           Case{"https://www.minecraft.net/en-us/news/caves", false},
           Case{"https://www.minecraft.net/en-us/articles", false},
           Case{"https://www.minecraft.net\\@evil.example/article/x", false},
           Case{"www.minecraft.net/article/caves", false},
           Case{"", false},
       }) {
    EXPECT_EQ(is_allowed_article_link(c.link), c.allowed) << c.link;
  }
}

}  // namespace
}  // namespace tolm::news
