// The known-issues feed against the loopback services: what is fetched, validated and cached, the
// fallback to the cache (left byte for byte as it was) or the empty feed, and the keyword table
// that ties a message to an issue.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "support/fake_clock.h"
#include "support/fake_services.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::diagnostics {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::Reply;

constexpr const char* kHost = "issues.tolm.test";
constexpr const char* kFeedUrl = "https://issues.tolm.test/feed.json";
constexpr const char* kCacheText = "{\n  \"issues\": [],\n  \"schema\": 1,\n  \"source\": \"cache\"\n}";

const json kEmptyFeed = {{"schema", 1}, {"issues", json::array()}};

json issue(const char* id, const char* fingerprint, const char* status = "investigating",
           const json& extra = json::object()) {
  json entry = {{"id", id}, {"fingerprint", fingerprint}, {"title", std::string("Issue ") + id}, {"status", status}};
  entry.update(extra);
  return entry;
}

class KnownIssuesTest : public ::testing::Test {
 protected:
  json load() { return load_known_issues(diagnostics, *core); }

  fs::path cache() const { return data.path() / "cache" / "known-issues.json"; }
  void write_cache() { testing::write_file(cache(), kCacheText); }
  void serve(std::vector<Reply> replies) { services.on(kHost, "/feed.json", std::move(replies)); }

  testing::FakeServices services{{kHost, "other.tolm.test"}};
  testing::TempDataDir data;
  testing::FakeClock clock;
  std::string address = kFeedUrl;
  Diagnostics diagnostics{.clock = clock,
                          .build_config =
                              [this] {
                                return json{{"support", {{"knownIssuesUrl", address}}}};
                              },
                          .total_memory = [] { return std::optional<uint64_t>(); },
                          .free_space = [](const fs::path&) { return uint64_t{0}; },
                          .os_name = [] { return std::optional<std::string>(); },
                          .find_verified_runtime = [](const fs::path&, uint64_t) { return std::optional<fs::path>(); },
                          .find_system_java = [] { return std::optional<fs::path>(); }};
  std::shared_ptr<model::Core> core = testing::core_with_games(data.path(), {});
};

TEST_F(KnownIssuesTest, AnAddressThatIsNotPlainHttpsAsksNothing) {
  for (const char* text :
       {"", "http://issues.tolm.test/feed.json", "https://user@issues.tolm.test/feed.json", "not a url"}) {
    address = text;
    EXPECT_EQ(load(), kEmptyFeed) << text;
    write_cache();
    EXPECT_EQ(load(), json::parse(kCacheText)) << text;
    fs::remove(cache());
  }
  // The build configuration without the key, or with another type.
  diagnostics.build_config = [] { return json{{"support", {{"knownIssuesUrl", 7}}}}; };
  EXPECT_EQ(load(), kEmptyFeed);
  diagnostics.build_config = [] { return json::object(); };
  EXPECT_EQ(load(), kEmptyFeed);
  EXPECT_TRUE(services.requests().empty());
  EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(KnownIssuesTest, AValidFeedIsAnsweredAndStoredAsParsed) {
  const json feed = {{"schema", 1},
                     {"updated", "2025-01-01"},
                     {"issues",
                      {issue("a", "install.disk.insufficient", "fixed", {{"fixedIn", "1.9.1"}}),
                       issue("b", "unknown", "workaround", {{"workaround", "Restart."}, {"extra", {1, 2}}})}}};
  serve({Reply::text(200, feed.dump())});
  write_cache();
  EXPECT_EQ(load(), feed);
  EXPECT_EQ(json::parse(testing::read_file(cache())), feed);
  EXPECT_NE(testing::read_file(cache()).back(), '\n');
  const std::vector<testing::LoggedRequest> requests = services.requests(kHost, "/feed.json");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("User-Agent"), std::nullopt);
}

TEST_F(KnownIssuesTest, AFixedInOrWorkaroundThatIsNotTextIsLeftOutOfTheAnswerButNotOfTheCache) {
  // Each issue as the feed gives it, and as it is answered.
  const struct Case {
    const char* label;
    json given;
    json answered;
  } cases[] = {
      {"an object workaround", issue("a", "x", "workaround", {{"workaround", {{"text", "Restart."}}}}),
       issue("a", "x", "workaround")},
      {"a number fixedIn", issue("b", "x", "fixed", {{"fixedIn", 191}}), issue("b", "x", "fixed")},
      {"a list and a null", issue("c", "x", "fixed", {{"fixedIn", {"1.9.1"}}, {"workaround", nullptr}}),
       issue("c", "x", "fixed")},
      {"texts, kept", issue("d", "x", "fixed", {{"fixedIn", "1.9.1"}, {"workaround", "Restart."}, {"extra", 7}}),
       issue("d", "x", "fixed", {{"fixedIn", "1.9.1"}, {"workaround", "Restart."}, {"extra", 7}})},
  };
  json given = {{"schema", 1}, {"issues", json::array()}};
  json answered = given;
  for (const Case& c : cases) {
    given["issues"].push_back(c.given);
    answered["issues"].push_back(c.answered);
  }
  serve({Reply::text(200, given.dump())});
  const json fetched = load();
  ASSERT_EQ(fetched["issues"].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(fetched["issues"][i], answered["issues"][i]) << cases[i].label;
  EXPECT_EQ(json::parse(testing::read_file(cache())), given) << "the cache holds the feed as parsed";
  // The cache answered in its place is read the same way.
  address = "";
  EXPECT_EQ(load(), answered);
  const json archive_feed = {{"issues", {issue("z", "import.archive.invalid", "fixed", {{"fixedIn", {{"v", 1}}}})}}};
  EXPECT_EQ(match_known_issues(archive_feed, "Archive is broken."), issue("z", "import.archive.invalid", "fixed"));
}

TEST_F(KnownIssuesTest, TwoRedirectsOnTheFeedHostAreFollowed) {
  const json feed = {{"schema", 1}, {"issues", json::array()}, {"moved", true}};
  serve({Reply::redirect(302, "/one")});
  services.on(kHost, "/one", {Reply::redirect(301, "https://issues.tolm.test/two")});
  services.on(kHost, "/two", {Reply::text(200, feed.dump())});
  EXPECT_EQ(load(), feed);
}

TEST_F(KnownIssuesTest, EveryFailureAnswersTheCacheAndLeavesItAsItWas) {
  std::string big = R"({"schema": 1, "issues": [], "pad": ")";
  big.append(1'048'576, 'x');
  big += "\"}";
  Reply stall = Reply::text(200, kEmptyFeed.dump());
  stall.delay = std::chrono::seconds(12);
  const struct Case {
    const char* label;
    std::vector<Reply> replies;
  } cases[] = {
      {"schema 2", {Reply::text(200, R"({"schema": 2, "issues": []})")}},
      {"schema 1.0", {Reply::text(200, R"({"schema": 1.0, "issues": []})")}},
      {"schema text", {Reply::text(200, R"({"schema": "1", "issues": []})")}},
      {"no issues", {Reply::text(200, R"({"schema": 1})")}},
      {"second issue closed",
       {Reply::text(200, json{{"schema", 1}, {"issues", {issue("a", "x"), issue("b", "y", "closed")}}}.dump())}},
      {"issue without title",
       {Reply::text(200, R"({"schema": 1, "issues": [{"id": "a", "fingerprint": "x", )"
                         R"("status": "fixed"}]})")}},
      {"not json", {Reply::text(200, "<html>")}},
      {"status 500", {Reply::text(500, kEmptyFeed.dump())}},
      {"status 404", {Reply::text(404, kEmptyFeed.dump())}},
      {"redirect to another host", {Reply::redirect(302, "https://other.tolm.test/feed.json")}},
      {"redirect to http", {Reply::redirect(302, "http://issues.tolm.test/feed.json")}},
      {"third redirect", {Reply::redirect(302, "/r1")}},
      {"body over 1 MiB", {Reply::text(200, big)}},
      {"stall past 10 s", {stall}},
  };
  services.on(kHost, "/r1", {Reply::redirect(302, "/r2")});
  services.on(kHost, "/r2", {Reply::redirect(302, "/r3")});
  services.on(kHost, "/r3", {Reply::text(200, kEmptyFeed.dump())});
  for (const Case& c : cases) {
    services.on(kHost, "/feed.json", c.replies);
    fs::remove(cache());
    EXPECT_EQ(load(), kEmptyFeed) << c.label;
    EXPECT_FALSE(fs::exists(cache())) << c.label;
    if (std::string(c.label) == "stall past 10 s") continue;  // once is enough
    write_cache();
    EXPECT_EQ(load(), json::parse(kCacheText)) << c.label;
    EXPECT_EQ(testing::read_file(cache()), kCacheText) << c.label;
  }
  // An unreadable cache counts as none. (A feed that fails at once: the stall above would hold
  // this load for the whole time limit again.)
  serve({Reply::text(500, kEmptyFeed.dump())});
  testing::write_file(cache(), "{broken");
  EXPECT_EQ(load(), kEmptyFeed);
}

TEST_F(KnownIssuesTest, AFeedOfExactlyOneMebibyteIsRead) {
  std::string body = R"({"schema": 1, "issues": [], "pad": ")";
  body.append(1'048'576 - body.size() - 2, 'x');
  body += "\"}";
  ASSERT_EQ(body.size(), 1'048'576u);
  serve({Reply::text(200, body)});
  EXPECT_EQ(load()["pad"].get<std::string>().size(), 1'048'576u - 38);
}

TEST(IssueFingerprint, FirstKeywordOfTheTableDecides) {
  const struct Case {
    const char* message;
    const char* fingerprint;
  } cases[] = {
      {"java.lang.UnsupportedClassVersionError: class file 65", "launch.java.unsupported_class_version"},
      {"Download has no trusted origin or checksum.", "install.integrity.hash_mismatch"},
      {"Copy verification failed.", "install.integrity.hash_mismatch"},
      {"HASH of the archive differs", "install.integrity.hash_mismatch"},
      {"Archive has too many entries.", "import.archive.invalid"},
      {"Not enough disk space for a verified copy. The source has not changed.", "install.disk.insufficient"},
      {"not enough space", "install.disk.insufficient"},
      {"Authentication expired. Sign in again.", "account.microsoft.expired"},
      {"Updates are not configured for this development build. A signed release feed is required.",
       "configuration.missing"},
      {"Bad configuration", "configuration.missing"},
      {"Game no longer exists.", "unknown"},
      // Only ASCII letters are lower-cased.
      {"\xC3\x84RCHIVE", "unknown"},
      {"", "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(issue_fingerprint(c.message), c.fingerprint) << c.message;
}

TEST(MatchKnownIssues, FirstIssueOfTheMessagesFingerprint) {
  const json feed = {{"schema", 1},
                     {"issues",
                      {issue("u", "unknown"), issue("a", "import.archive.invalid"),
                       issue("b", "import.archive.invalid", "fixed"), issue("c", "install.disk.insufficient")}}};
  EXPECT_EQ(match_known_issues(feed, "Archive has too many entries."), feed["issues"][1]);
  EXPECT_EQ(match_known_issues(feed, "Not enough disk space"), feed["issues"][3]);
  EXPECT_EQ(match_known_issues(feed, "Game no longer exists."), nullptr);
  EXPECT_EQ(match_known_issues(feed, "Copy verification failed."), nullptr);
  EXPECT_EQ(match_known_issues(json{{"issues", "none"}}, "archive"), nullptr);
  EXPECT_EQ(match_known_issues(json{{"issues", {1, {{"fingerprint", 2}}, issue("z", "import.archive.invalid")}}},
                               "archive")["id"],
            "z");
}

}  // namespace
}  // namespace tolm::diagnostics
