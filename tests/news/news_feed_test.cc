// The news feed: which entries give items, their shape, the merge by date, the cut at 40, image
// links, and the feed answered from stored lists.
#include <filesystem>
#include <string>

#include "base/time_text.h"
#include "base/utf8.h"
#include "news_fixture.h"

namespace tolm::news {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::seconds;

std::vector<std::string> ids(const std::vector<json>& items) {
  std::vector<std::string> out;
  for (const json& item : items) out.push_back(item["id"].is_string() ? item["id"].get<std::string>() : "(none)");
  return out;
}

// Day `n` (0 to 55) of 2024, counting 28 days a month.
std::string day(int n) {
  const auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
  return "2024-" + two(1 + n / 28) + "-" + two(1 + n % 28);
}

TEST(FeedItems, FortyFiveEntriesGiveTheFortyNewest) {
  std::vector<json> news_entries, note_entries;
  for (int n = 0; n < 45; ++n) {
    // Shuffled: the dates come in an order that is neither rising nor falling.
    const int d = (n * 17) % 45;
    if (n % 2 == 0) {
      news_entries.push_back(article("n" + std::to_string(d), day(d)));
    } else {
      note_entries.push_back(patch_note("p" + std::to_string(d), day(d)));
    }
  }
  const std::vector<json> items = build_feed_items(entries(news_entries), entries(note_entries), 40);
  ASSERT_EQ(items.size(), 40u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]["date"], day(44 - static_cast<int>(i))) << i;
  }
}

TEST(FeedItems, EqualDatesKeepNewsFirstAndDocumentOrder) {
  const std::vector<json> items = build_feed_items(
      entries({article("n1", "2024-05-01"), article("n2", "2024-06-01"), article("n3", "2024-05-01")}),
      entries({patch_note("p1", "2024-05-01"), patch_note("p2", "2024-07-01"), patch_note("p3", "2024-05-01")}), 40);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"p2", "n2", "n1", "n3", "p1", "p3"}));
}

TEST(FeedItems, MissingDatesSortLast) {
  json undated = article("n0", "");
  undated.erase("date");
  json numbered = patch_note("p0", "");
  numbered["date"] = 20240501;
  const std::vector<json> items =
      build_feed_items(entries({undated, article("n1", "2024-01-01")}), entries({numbered}), 40);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"n1", "n0", "p0"}));
  EXPECT_EQ(items[1]["date"], nullptr);
  EXPECT_EQ(items[2]["date"], 20240501) << "a date is copied as it stands";
}

TEST(FeedItems, ItemsCarryTheirEntriesValues) {
  json news_entry = article("Caves", "2024-05-01T10:00:00Z");
  news_entry["newsPageImage"] = {{"url", "/v2/images/caves.png"}};
  json note = patch_note("1.21", "2024-04-01", "snapshot", "javaPatchNotes/1.21.json");
  note["image"] = {{"url", "/v2/images/1.21.png"}};
  const std::vector<json> items = build_feed_items(entries({news_entry}), entries({note}), 40);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].dump(), json({{"date", "2024-05-01T10:00:00Z"},
                                   {"id", "Caves"},
                                   {"image", "https://launchercontent.mojang.com/v2/images/caves.png"},
                                   {"kind", "news"},
                                   {"link", kArticle},
                                   {"text", "About Caves"},
                                   {"title", "Caves"}})
                                 .dump());
  EXPECT_EQ(items[1].dump(), json({{"contentPath", "javaPatchNotes/1.21.json"},
                                   {"date", "2024-04-01"},
                                   {"id", "1.21"},
                                   {"image", "https://launchercontent.mojang.com/v2/images/1.21.png"},
                                   {"kind", "snapshot"},
                                   {"text", "Notes of 1.21"},
                                   {"title", "Minecraft 1.21"},
                                   {"version", "1.21"}})
                                 .dump());
}

TEST(FeedItems, NewsEntriesQualifyByTitleLinkAndTypeButNotDate) {
  struct Case {
    const char* name;
    json entry;
    bool gives_item;
  };
  json untitled = article("A", "2024-05-01");
  untitled["title"] = 7;
  const std::vector<Case> cases = {
      {"a plain Java entry", article("A", "2024-05-01"), true},
      {"a title of 499 bytes", article(std::string(499, 'x'), "2024-05-01"), true},
      {"a title of 500 bytes", article(std::string(500, 'x'), "2024-05-01"), false},
      {"a title of spaces", article("  ", "2024-05-01"), false},
      {"a title that is no text", untitled, false},
      {"no Java type", article("A", "2024-05-01", kArticle, {"Bedrock"}), false},
      {"types that are no array", article("A", "2024-05-01", kArticle, "Java"), false},
      {"an http link", article("A", "2024-05-01", "http://www.minecraft.net/article/a"), false},
      {"a date that is no calendar day", article("A", "not a date"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_feed_items(entries({c.entry}), nullptr, 40).size(), c.gives_item ? 1u : 0u) << c.name;
  }
}

TEST(FeedItems, PatchNotesQualifyByTypeTitleAndContentPath) {
  struct Case {
    const char* name;
    json entry;
    bool gives_item;
  };
  const std::string name154(154, 'a');
  json untitled = patch_note("1.0", "2024-05-01");
  untitled.erase("title");
  json pathless = patch_note("1.0", "2024-05-01");
  pathless.erase("contentPath");
  json long_title = patch_note("1.0", "2024-05-01");
  long_title["title"] = std::string(2000, 'x');
  const std::vector<Case> cases = {
      {"a release", patch_note("1.0", "2024-05-01", "release", "release-1.0.json"), true},
      {"a snapshot", patch_note("1.0", "2024-05-01", "snapshot", "snapshot-1.0.json"), true},
      {"a beta", patch_note("1.0", "2024-05-01", "beta", "beta-1.0.json"), false},
      {"a Release", patch_note("1.0", "2024-05-01", "Release", "release-1.0.json"), false},
      {"no title", untitled, false},
      {"a title of any length", long_title, true},
      {"no content path", pathless, false},
      {"the prefix", patch_note("1.0", "2024-05-01", "release", "javaPatchNotes/release-1.0.json"), true},
      {"a second slash", patch_note("1.0", "2024-05-01", "release", "javaPatchNotes/a/release-1.0.json"), false},
      {"another folder", patch_note("1.0", "2024-05-01", "release", "otherNotes/release-1.0.json"), false},
      {"dots", patch_note("1.0", "2024-05-01", "release", "javaPatchNotes/..release.json"), false},
      {"a space", patch_note("1.0", "2024-05-01", "release", "release 1.0.json"), false},
      {"no .json", patch_note("1.0", "2024-05-01", "release", "release-1.0.html"), false},
      {"159 bytes", patch_note("1.0", "2024-05-01", "release", name154 + ".json"), true},
      {"160 bytes", patch_note("1.0", "2024-05-01", "release", name154 + "a.json"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_feed_items(nullptr, entries({c.entry}), 40).size(), c.gives_item ? 1u : 0u) << c.name;
  }
}

TEST(FeedItems, TextIsCutAtThreeHundredCharacters) {
  std::string text;
  for (int i = 0; i < 301; ++i) text += (i % 3 == 0) ? "é" : (i % 3 == 1 ? "€" : "😀");
  json with_text = article("A", "2024-05-01");
  with_text["text"] = text;
  json without = article("B", "2024-04-01");
  without.erase("text");
  json note = patch_note("1.0", "2024-03-01");
  note["shortText"] = text;
  const std::vector<json> items = build_feed_items(entries({with_text, without}), entries({note}), 40);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["text"], std::string(first_scalars(text, 300)));
  EXPECT_EQ(count_scalars(items[0]["text"].get<std::string>()), 300u);
  EXPECT_EQ(items[1]["text"], "");
  EXPECT_EQ(items[2]["text"], std::string(first_scalars(text, 300)));
}

TEST(FeedItems, ImageLinksStayUnderTheServicesImages) {
  struct Case {
    json value;
    json link;
  };
  const std::string path199 = "/v2/images/" + std::string(188, 'a');
  const std::string path200 = "/v2/images/" + std::string(189, 'a');
  for (const Case& c : {
           Case{"/v2/images/a.png", "https://launchercontent.mojang.com/v2/images/a.png"},
           Case{"/v2/images/", "https://launchercontent.mojang.com/v2/images/"},
           Case{path199, "https://launchercontent.mojang.com" + path199},
           Case{path200, nullptr},
           Case{"/v2/image/a.png", nullptr},
           Case{"https://evil.example/v2/images/a.png", nullptr},
           Case{"/v2/images/../news.json", nullptr},
           Case{"/v2/images/%2E%2e/news.json", nullptr},
           Case{"/v2/images/\\..\\a.png", nullptr},
           Case{"/v2/images/a\nb.png", nullptr},
           Case{12, nullptr},
           Case{nullptr, nullptr},
       }) {
    EXPECT_EQ(resolve_launcher_content_url(c.value), c.link) << c.value;
  }

  json fallback = article("A", "2024-05-01");
  fallback["newsPageImage"] = {{"url", "/v2/images/../x.png"}};
  fallback["playPageImage"] = {{"url", "/v2/images/play.png"}};
  json neither = article("B", "2024-04-01");
  neither["newsPageImage"] = "/v2/images/a.png";
  const std::vector<json> items = build_feed_items(entries({fallback, neither}), nullptr, 40);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["image"], "https://launchercontent.mojang.com/v2/images/play.png");
  EXPECT_EQ(items[1]["image"], nullptr);
}

TEST(FeedItems, MergeTakesTheFirstListsItemOnATie) {
  const auto dated = [](const char* id, json date) { return json{{"id", id}, {"date", std::move(date)}}; };
  EXPECT_EQ(ids(merge_news_by_date({dated("a", "3"), dated("b", "1"), dated("c", nullptr)},
                                   {dated("x", "3"), dated("y", "2"), dated("z", "")})),
            (std::vector<std::string>{"a", "x", "y", "b", "c", "z"}));
  EXPECT_TRUE(merge_news_by_date({}, {}).empty());
}

class NewsFeedTest : public NewsTest {};

TEST_F(NewsFeedTest, FreshListsAreMergedWithoutARequest) {
  store(news_cache(), entries({article("n1", "2024-05-01")}), seconds(599));
  store(notes_cache(), entries({patch_note("p1", "2024-06-01")}), seconds(599));
  clock.advance(std::chrono::milliseconds(250));
  const Result<json> feed = build_news_feed(news, *core);
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ(services.requests().size(), 0u);
  EXPECT_EQ((*feed)["cached"], false);
  EXPECT_EQ((*feed)["fetchedAt"], format_rfc3339(clock.now()));
  EXPECT_EQ(ids((*feed)["items"].get<std::vector<json>>()), (std::vector<std::string>{"p1", "n1"}));
}

TEST_F(NewsFeedTest, OldListsAreFetchedAndStored) {
  *news_document = entries({article("n2", "2024-07-01")});
  *notes_document = entries({patch_note("p2", "2024-08-01")});
  store(news_cache(), entries({article("n1", "2024-05-01")}), seconds(600));
  const Result<json> feed = build_news_feed(news, *core);
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ(ids((*feed)["items"].get<std::vector<json>>()), (std::vector<std::string>{"p2", "n2"}));
  EXPECT_EQ((*feed)["cached"], false);
  EXPECT_EQ(testing::read_file(news_cache()), news_document->dump(2));
  EXPECT_EQ(testing::read_file(notes_cache()), notes_document->dump(2));
}

TEST_F(NewsFeedTest, OfflineTheStoredListsGiveTheWholeFeedMarkedCached) {
  go_offline();
  store(news_cache(), entries({article("n1", "2024-05-01")}), seconds(3600));
  store(notes_cache(), entries({patch_note("p1", "2024-06-01")}), seconds(3600));
  const Result<json> feed = build_news_feed(news, *core);
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ((*feed)["cached"], true);
  EXPECT_EQ(ids((*feed)["items"].get<std::vector<json>>()), (std::vector<std::string>{"p1", "n1"}));

  fs::remove(notes_cache());
  const Result<json> news_only = build_news_feed(news, *core);
  ASSERT_TRUE(news_only.ok()) << news_only.error();
  EXPECT_EQ(ids((*news_only)["items"].get<std::vector<json>>()), std::vector<std::string>{"n1"});

  fs::remove(news_cache());
  EXPECT_EQ(error_of(build_news_feed(news, *core)), "Minecraft news is unavailable while offline.");
}

TEST_F(NewsFeedTest, OneMissingListIsNoStaleCopy) {
  *news_document = entries({article("n1", "2024-05-01")});
  *notes_document = json{{"nothing", true}};
  const Result<json> feed = build_news_feed(news, *core);
  ASSERT_TRUE(feed.ok()) << feed.error();
  EXPECT_EQ((*feed)["cached"], false);
  EXPECT_EQ(ids((*feed)["items"].get<std::vector<json>>()), std::vector<std::string>{"n1"});
  EXPECT_FALSE(fs::exists(notes_cache()));
}

}  // namespace
}  // namespace tolm::news
