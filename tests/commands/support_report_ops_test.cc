// The support-report and known-issue ops in front of the diagnostics module: previews kept by id,
// exports that never lose an earlier archive, the reveal, and the feed fetched before the message
// is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/dispatch_fixture.h"
#include "model/state_file.h"
#include "support/fake_services.h"
#include "support/fault_file_system.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kId = "TOLM-AB12-C3";

class SupportReportOpsTest : public DispatchTest {
 protected:
  fs::path archive() const { return data_dir() / "reports" / (std::string(kId) + ".zip"); }
  fs::path record() const { return data_dir() / "reports" / (std::string(kId) + ".json"); }

  // Counts only keys that start with "report:", since pending is one map of text keys and may hold
  // entries of other kinds.
  size_t previews() {
    return core->pending.with([](const std::map<std::string, json>& pending) {
      size_t count = 0;
      for (const auto& [key, value] : pending) count += key.starts_with("report:") ? 1 : 0;
      return count;
    });
  }
};

TEST_F(SupportReportOpsTest, APreviewIsKeptUnderItsIdAndReplacedByTheNext) {
  ASSERT_TRUE(dispatch("reportPreview", {{"id", kId}, {"type", "first"}}).ok());
  // Same id, other type: the key is the same, so the second reply overwrites the first and the
  // count stays at 1.
  const Result<json> second = dispatch("reportPreview", {{"id", kId}, {"type", "second"}});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(previews(), 1u);
  EXPECT_EQ(core->pending.with([](auto& pending) { return pending.at("report:TOLM-AB12-C3"); }), *second);
  // A game gone from under the report stores nothing.
  core->state.with([](model::Data& d) { d.games[0].id = "not-a-uuid"; });
  // Uses a different id on purpose. Had the failed preview been stored, it would have its own key
  // and the count below would be 2.
  EXPECT_EQ(error_of("reportPreview", {{"id", "TOLM-ZZZZ-ZZ"}}), "Invalid game ID.");
  EXPECT_EQ(previews(), 1u);
}

TEST_F(SupportReportOpsTest, WithoutAWindowTheFilesAreWrittenAndNothingIsShown) {
  make_core({testing::sample_game()}, /*with_shell=*/false);
  ASSERT_TRUE(dispatch("reportPreview", {{"id", kId}}).ok());
  // The error comes from the reveal, the last step of the export, so both files already exist when
  // it is answered.
  EXPECT_EQ(error_of("exportReport", {{"id", kId}}), "No desktop window");
  EXPECT_TRUE(fs::is_regular_file(archive()));
  EXPECT_TRUE(fs::is_regular_file(record()));
}

TEST_F(SupportReportOpsTest, ARefusedRevealAnswersItsTextWithTheFilesKept) {
  ASSERT_TRUE(dispatch("reportPreview", {{"id", kId}}).ok());
  shell->fail_requests("reveal_file", "Could not show the file.");
  EXPECT_EQ(error_of("exportReport", {{"id", kId}}), "Could not show the file.");
  EXPECT_TRUE(fs::is_regular_file(archive()));
  EXPECT_TRUE(fs::is_regular_file(record()));
}

TEST_F(SupportReportOpsTest, AFailedExportLeavesTheEarlierArchiveWhole) {
  auto faults = std::make_shared<testing::FaultFileSystem>();
  shell = std::make_shared<BusyProbeShell>();
  // The core is built by hand here because the fault file system has to be passed in when it is
  // created. It behaves normally until it is armed further down, so the first export succeeds.
  core = testing::core_with_games(data_dir(), {testing::sample_game()}, shell, faults);
  ASSERT_TRUE(model::save_state(*core).ok());
  ASSERT_TRUE(dispatch("reportPreview", {{"id", kId}, {"type", "first"}}).ok());
  ASSERT_TRUE(dispatch("exportReport", {{"id", kId}}).ok());
  const std::string first_archive = testing::read_file(archive());
  const std::string first_record = testing::read_file(record());

  ASSERT_TRUE(dispatch("reportPreview", {{"id", kId}, {"type", "second"}}).ok());
  // Armed only after the second preview, so that the export is the step that runs out of space.
  faults->no_space_after(100);
  EXPECT_EQ(error_of("exportReport", {{"id", kId}}), "No space left on device (os error 28)");
  EXPECT_EQ(testing::read_file(archive()), first_archive);
  EXPECT_EQ(testing::read_file(record()), first_record);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data_dir() / "reports")) names.push_back(entry.path().filename());
  // directory_iterator gives no fixed order, so the names are sorted before comparing. Exactly two
  // names also proves that the failed export left no partial or temporary file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TOLM-AB12-C3.json", "TOLM-AB12-C3.zip"}));
}

TEST_F(SupportReportOpsTest, MatchIssueAsksTheFeedBeforeReadingTheMessage) {
  testing::FakeServices services({"issues.tolm.test"});
  const json feed = {
      {"schema", 1},
      {"issues",
       {{{"id", "a"}, {"fingerprint", "install.disk.insufficient"}, {"title", "A"}, {"status", "fixed"}},
        {{"id", "b"}, {"fingerprint", "install.disk.insufficient"}, {"title", "B"}, {"status", "fixed"}}}}};
  services.on("issues.tolm.test", "/feed.json", {testing::Reply::text(200, feed.dump())});
  fakes->build_config = [] { return json{{"support", {{"knownIssuesUrl", "https://issues.tolm.test/feed.json"}}}}; };

  // The request count of 1 after this error shows the order: the feed is fetched first, and only
  // then is the absent message noticed.
  EXPECT_EQ(error_of("matchIssue"), "Missing message.");
  EXPECT_EQ(services.requests("issues.tolm.test", "/feed.json").size(), 1u);
  // No match is a successful null. The fallback is false rather than null, so a failed dispatch
  // cannot pass for it.
  EXPECT_EQ(dispatch("matchIssue", {{"message", "Game no longer exists."}}).value_or(false), nullptr);
  // Both issues carry the same fingerprint, so "a" shows that the first one in feed order wins.
  EXPECT_EQ(dispatch("matchIssue", {{"message", "Not enough disk space."}}).value_or(nullptr)["id"], "a");
  EXPECT_EQ(dispatch("knownIssues").value_or(nullptr), feed);
  // One request for each of the four calls above, the refused one included: the feed is not kept
  // between calls.
  EXPECT_EQ(services.requests("issues.tolm.test", "/feed.json").size(), 4u);
}

}  // namespace
}  // namespace tolm::commands
