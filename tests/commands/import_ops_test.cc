// The review ops through the dispatcher: the review gate while a long operation runs, one token
// per review, the pending reviews a cache cleaning drops, and the drop classification's arguments.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/dispatch_fixture.h"
#include "support/temp_dir.h"

namespace tolm::commands {
namespace {
using nlohmann::json;
using testing::kGameId;
using testing::write_file;

class ImportOpsTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    write_file(source / "options.txt", "fov:70");
  }

  json review_args() const { return {{"id", kGameId}, {"source", source.string()}}; }
  std::map<std::string, json> pending() const { return core->pending.copy(); }

  testing::TempDir outside;
  std::filesystem::path source = outside / "game";
};

TEST_F(ImportOpsTest, ReviewWaitsForTheCurrentOperation) {
  core->pending.with([](auto& map) { map["report:TOLM-ABCD-EF"] = json::object(); });
  core->busy = true;
  core->cancel = true;
  EXPECT_EQ(error_of("inspectImport", review_args()), "Wait for the current operation before reviewing content.");
  EXPECT_EQ(pending(), (std::map<std::string, json>{{"report:TOLM-ABCD-EF", json::object()}}));
  EXPECT_TRUE(core->cancel.load());

  core->busy = false;
  const Result<json> reviewed = dispatch("inspectImport", review_args());
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  EXPECT_FALSE(core->cancel.load());
  EXPECT_EQ(pending().size(), 2u);
}

TEST_F(ImportOpsTest, EachReviewPendingUnderItsTokenUntilTheCacheIsCleaned) {
  const Result<json> first = dispatch("inspectImport", review_args());
  const Result<json> second = dispatch("inspectImport", review_args());
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string token = (*first)["token"];
  EXPECT_NE(token, (*second)["token"]);
  EXPECT_EQ(pending(), (std::map<std::string, json>{{token, *first}, {(*second)["token"], *second}}));

  std::filesystem::create_directories(data_dir() / "cache/imports");
  ASSERT_TRUE(dispatch("cleanCache").ok());
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(error_of("applyImport", {{"token", token}}), "Review expired");
}

TEST_F(ImportOpsTest, ArgumentsOfTheReviewAndTheDrop) {
  EXPECT_EQ(error_of("inspectImport", {{"id", kGameId}, {"source", 1}}), "Missing source.");
  EXPECT_EQ(error_of("classifyDrop", {{"source", 7}}), "Missing source.");
  EXPECT_EQ(error_of("classifyDrop"), "Missing source.");
  // The drop is classified even while a long operation runs.
  core->busy = true;
  EXPECT_EQ(dispatch("classifyDrop", {{"source", source.string()}}).value_or(json()),
            json({{"kind", "launcher"}, {"title", "game"}}));
}

}  // namespace
}  // namespace tolm::commands
