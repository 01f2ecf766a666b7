// The news ops through the harness against the fake launcher-content service: the exact reply
// lines of newsFeed and patchNotes, and the same answers from the stored copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/time_text.h"
#include "harness/harness_process.h"
#include "support/fake_services.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kHost = "launchercontent.mojang.com";

class NewsDispatchTest : public HarnessTest {
 protected:
  void SetUp() override {
    const json news = {{"version", 1},
                       {"entries",
                        {{{"id", "caves"},
                          {"title", "Caves & Cliffs"},
                          {"date", "2024-05-01"},
                          {"readMoreLink", "https://www.minecraft.net/en-us/article/caves"},
                          {"newsType", {"Java"}},
                          {"text", "Deeper caves."},
                          {"playPageImage", {{"url", "/v2/images/caves.png"}}}},
                         {{"id", "bedrock"},
                          {"title", "Bedrock only"},
                          {"date", "2024-09-01"},
                          {"readMoreLink", "https://www.minecraft.net/en-us/article/bedrock"},
                          {"newsType", {"Bedrock"}}}}}};
    const json notes = {{"version", 1},
                        {"entries",
                         {{{"id", "1.21"},
                           {"type", "release"},
                           {"title", "Minecraft 1.21"},
                           {"version", "1.21"},
                           {"date", "2024-05-01"},
                           {"shortText", "Tricky trials."},
                           {"contentPath", "javaPatchNotes/release-1.21.json"}}}}};
    const json document = {{"title", "Minecraft 1.21"}, {"version", "1.21"}, {"body", "<p>Trials</p>"}};
    services.on(kHost, "/v2/news.json", {testing::Reply::text(200, news.dump())});
    services.on(kHost, "/v2/javaPatchNotes.json", {testing::Reply::text(200, notes.dump())});
    services.on(kHost, "/v2/javaPatchNotes/release-1.21.json", {testing::Reply::text(200, document.dump())});
  }

  ProcessRun run_ops(std::vector<std::string> ops) {
    std::vector<std::string> arguments = {"--connect-to",
                                          std::string(kHost) + ":443:127.0.0.1:" + std::to_string(services.port()),
                                          "--cafile", services.ca_file().string()};
    arguments.insert(arguments.end(), ops.begin(), ops.end());
    return run(arguments);
  }

  testing::FakeServices services;
};

// The feed line with its time of answer taken out, which must be RFC 3339 text.
std::string without_time(const std::string& line) {
  const json reply = json::parse(line);
  const std::string at = reply["ok"]["fetchedAt"];
  EXPECT_TRUE(parse_rfc3339(at).has_value()) << at;
  std::string text = line;
  const size_t found = text.find(at);
  if (found != std::string::npos) text.replace(found, at.size(), "AT");
  return text;
}

TEST_F(NewsDispatchTest, NewsFeedAndPatchNotesAnswerTheirExactJson) {
  const std::string feed =
      R"({"ok":{"cached":false,"fetchedAt":"AT","items":[)"
      R"({"date":"2024-05-01","id":"caves","image":"https://launchercontent.mojang.com/v2/images/caves.png",)"
      R"("kind":"news","link":"https://www.minecraft.net/en-us/article/caves","text":"Deeper caves.",)"
      R"("title":"Caves & Cliffs"},)"
      R"({"contentPath":"javaPatchNotes/release-1.21.json","date":"2024-05-01","id":"1.21","image":null,)"
      R"("kind":"release","text":"Tricky trials.","title":"Minecraft 1.21","version":"1.21"}]}})";
  const std::string notes = R"({"ok":{"body":"<p>Trials</p>","image":null,"title":"Minecraft 1.21","version":"1.21"}})";

  const ProcessRun first = run_ops({"newsFeed", "{}", "patchNotes", R"({"path":"javaPatchNotes/release-1.21.json"})",
                                    "patchNotes", "{}", "patchNotes", R"({"path":"../state.json"})"});
  ASSERT_EQ(first.status, 0) << first.errors;
  ASSERT_EQ(first.lines.size(), 4u) << first.errors;
  EXPECT_EQ(without_time(first.lines[0]), feed);
  EXPECT_EQ(first.lines[1], notes);
  EXPECT_EQ(first.lines[2], R"({"error":"Missing path."})");
  EXPECT_EQ(first.lines[3], R"({"error":"Patch notes link is not allowed."})");
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "cache" / "patch-notes" / "patch-javaPatchNotes~release-1.21.json"));

  // A second run answers the same from the stored copies without asking again.
  const size_t asked = services.requests().size();
  const ProcessRun second = run_ops({"newsFeed", "{}", "patchNotes", R"({"path":"javaPatchNotes/release-1.21.json"})"});
  ASSERT_EQ(second.status, 0) << second.errors;
  ASSERT_EQ(second.lines.size(), 2u) << second.errors;
  EXPECT_EQ(without_time(second.lines[0]), feed);
  EXPECT_EQ(second.lines[1], notes);
  EXPECT_EQ(services.requests().size(), asked);
}

}  // namespace
}  // namespace tolm::harness
