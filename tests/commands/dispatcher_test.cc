#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/content_run.h"
#include "commands/dispatch_fixture.h"
#include "commands/messages.h"
#include "commands/op_table.h"
#include "model/progress.h"
#include "servers/servers.h"
#include "support/temp_dir.h"

namespace tolm::commands {
namespace {
constexpr const char* kGameGone = "Game no longer exists.";
constexpr const char* kUnknownCommand = "Unknown launcher command.";
constexpr const char* kChangeGuard = "Wait for the current operation before making changes.";
constexpr const char* kReviewGuard = "Wait for the current operation before reviewing content.";
constexpr const char* kAnotherOperation = "Another operation is in progress. Wait or cancel it first.";
constexpr const char* kInternalFailure = "An internal operation failed. Your files were retained; report this problem.";
using nlohmann::json;
using testing::kGameId;

// The page's op names, as its op table lists them: the keys of the record that the page's
// compiler holds to that table, one or more "name: true" to a line.
std::vector<std::string> page_op_names() {
  const std::string source = testing::read_file(TOLM_PAGE_OPS_FILE);
  const std::size_t begin = source.find("const LISTED: Record<OpName, true> = {");
  const std::size_t end = source.find("\n};", begin);
  EXPECT_NE(begin, std::string::npos) << "the page's list of op names is not in " << TOLM_PAGE_OPS_FILE;
  std::vector<std::string> names;
  if (begin == std::string::npos || end == std::string::npos) return names;
  const std::string listed = source.substr(begin, end - begin);
  const std::regex name(R"((\w+): true)");
  for (auto found = std::sregex_iterator(listed.begin(), listed.end(), name); found != std::sregex_iterator();
       ++found) {
    names.push_back((*found)[1]);
  }
  return names;
}

TEST(OperationTable, OneRowPerOpInThePagesOrder) {
  const std::vector<std::string> page = page_op_names();
  ASSERT_EQ(page.size(), 91u);
  std::vector<std::string> listed;
  for (const OpRow& row : operation_rows()) {
    listed.emplace_back(row.name);
    EXPECT_NE(row.handler, nullptr) << row.name;
    EXPECT_EQ(find_operation(row.name), &row) << row.name;
  }
  EXPECT_EQ(listed, page) << "a row is missing, doubled or out of order against the page's op names";
}

TEST(OperationTable, GuardsExemptionsAndBusyTexts) {
  const struct {
    const char* name;
    bool exempt;
    Guard guard;
    const char* busy_message;
  } special[] = {
      {"createGame", false, Guard::kBusy, "Wait for the current operation to finish."},
      {"gameSettings", false, Guard::kChange, nullptr},
      {"deleteGame", false, Guard::kChange, nullptr},
      {"storageUsage", true, Guard::kNone, nullptr},
      {"openFolder", true, Guard::kNone, nullptr},
      {"snapshot", true, Guard::kNone, nullptr},
      {"restart", true, Guard::kNone, nullptr},
      {"openLink", true, Guard::kNone, nullptr},
      {"plan", false, Guard::kReview, nullptr},
      {"doctor", false, Guard::kBusy, "Finish the current operation before checking files."},
      {"removeAccount", false, Guard::kChange, nullptr},
      {"toggleContent", false, Guard::kChange, nullptr},
      {"inspectImport", false, Guard::kReview, nullptr},
      {"modrinth", false, Guard::kReview, nullptr},
      {"reportPreview", true, Guard::kNone, nullptr},
      {"exportReport", true, Guard::kNone, nullptr},
      {"reports", true, Guard::kNone, nullptr},
      {"knownIssues", true, Guard::kNone, nullptr},
      {"matchIssue", true, Guard::kNone, nullptr},
  };
  for (const OpRow& row : operation_rows()) {
    const auto found =
        std::find_if(std::begin(special), std::end(special), [&](const auto& c) { return c.name == row.name; });
    if (found == std::end(special)) {
      EXPECT_FALSE(row.migration_exempt) << row.name;
      EXPECT_EQ(row.guard, Guard::kNone) << row.name;
      EXPECT_EQ(row.busy_message, nullptr) << row.name;
      continue;
    }
    EXPECT_EQ(row.migration_exempt, found->exempt) << row.name;
    EXPECT_EQ(row.guard, found->guard) << row.name;
    EXPECT_EQ(row.busy_message == nullptr ? "(none)" : std::string(row.busy_message),
              found->busy_message == nullptr ? "(none)" : std::string(found->busy_message))
        << row.name;
  }
}

TEST_F(DispatchTest, RoutesEveryNameExactly) {
  for (const std::string& op : page_op_names()) {
    EXPECT_NE(error_of(op), kUnknownCommand) << op;
    EXPECT_FALSE(core->busy.load()) << op << " left the runner busy";
  }
  for (const char* op : {"Snapshot", "", "snapshot ", " snapshot", "SNAPSHOT", "dispatch", "check_update"}) {
    EXPECT_EQ(error_of(op), kUnknownCommand) << '"' << op << '"';
  }
}

TEST_F(DispatchTest, StopAnswersTrueOrTheStopsOwnText) {
  EXPECT_EQ(error_of("stop", {{"id", testing::kGameId}}), "Game is not running");
  // An entry without a session of this engine: nothing to signal, the game counts as ended.
  core->running.with([](auto& running) { running[testing::kGameId] = model::GameSession{.pid = 1}; });
  const Result<nlohmann::json> stopped = dispatch("stop", {{"id", testing::kGameId}});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(*stopped, true);
  EXPECT_TRUE(core->running.copy().empty());
}

TEST_F(DispatchTest, ArgumentsThatAreNotAnObjectHaveNoKeys) {
  const struct {
    const char* op;
    const char* missing;
  } first_required[] = {
      {"stop", "Missing id."},           {"install", "Missing id."},          {"launch", "Missing id."},
      {"restore", "Missing id."},        {"fabric", "Missing version."},      {"patchNotes", "Missing path."},
      {"serverAdd", "Missing address."}, {"mediaControl", "Missing action."}, {"discoverInstalled", "Missing gameId."},
  };
  for (const json& args : {json::array({"id"}), json(nullptr), json(5), json("id"), json(true)}) {
    for (const auto& c : first_required) EXPECT_EQ(error_of(c.op, args), c.missing) << c.op << " " << args.dump();
  }
}

TEST_F(DispatchTest, ATextArgumentOfAnotherJsonTypeIsMissing) {
  const struct {
    const char* op;
    json args;
    const char* expected;
  } cases[] = {
      {"stop", {{"id", 5}}, "Missing id."},
      {"restore", {{"id", kGameId}, {"backup", 7}}, "Missing backup."},
      {"inspectImport", {{"id", kGameId}, {"source", nullptr}}, "Missing source."},
      {"modrinth", {{"id", ""}, {"url", json::array()}}, "Missing url."},
      {"offlineAccount", {{"name", json::object()}}, "Missing name."},
      {"skinOnline", {{"input", 1.5}}, "Missing input."},
      {"classifyDrop", {{"source", true}}, "Missing source."},
      {"discoverUpdates", {{"gameId", 1}}, "Missing gameId."},
      {"serverAdd", {{"name", 3}, {"address", 3}}, "Missing address."},
      {"mediaControl", {{"prefer", 5}, {"action", 5}}, "Missing action."},
      {"openMusicLink", {{"url", 9}}, "Missing url."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.op, c.args), c.expected) << c.op;
}

TEST_F(DispatchTest, GuardsRefuseWhileBusyAndLeaveTheFlagsAlone) {
  core->busy = true;
  core->cancel = true;
  const struct {
    const char* op;
    const char* expected;
  } cases[] = {
      {"gameSettings", kChangeGuard},
      {"toggleContent", kChangeGuard},
      {"deleteGame", kChangeGuard},
      {"removeAccount", kChangeGuard},
      {"plan", kReviewGuard},
      {"inspectImport", kReviewGuard},
      {"modrinth", kReviewGuard},
      {"createGame", "Wait for the current operation to finish."},
      {"doctor", "Finish the current operation before checking files."},
      {"discoverInstall", kAnotherOperation},
      {"discoverUpdate", kAnotherOperation},
      {"discoverModpack", kAnotherOperation},
      {"cleanCache", kAnotherOperation},
      {"signIn", kAnotherOperation},
      {"install", kAnotherOperation},
      {"duplicate", kAnotherOperation},
      {"backup", kAnotherOperation},
  };
  for (const auto& c : cases) {
    // Given arguments that would pass, so that only the guard can refuse.
    EXPECT_EQ(error_of(c.op, {{"id", kGameId}, {"gameId", kGameId}, {"name", "x"}, {"version", "1.21.4"}}), c.expected)
        << c.op;
  }
  EXPECT_TRUE(core->busy.load());
  EXPECT_TRUE(core->cancel.load());
  EXPECT_FALSE(core->operation.copy().has_value()) << "a refused request recorded something";
  EXPECT_TRUE(shell->events().empty());
}

TEST_F(DispatchTest, TheReviewGuardClearsAPendingCancel) {
  for (const char* op : {"plan", "inspectImport", "modrinth"}) {
    core->cancel = true;
    (void)dispatch(op);
    EXPECT_FALSE(core->cancel.load()) << op;
  }
  core->cancel = true;
  (void)dispatch("stop");
  EXPECT_TRUE(core->cancel.load()) << "an op without the review guard cleared the cancel flag";
}

TEST_F(DispatchTest, StartersNeedAGameThatExists) {
  const struct {
    const char* op;
    json args;
    const char* expected;
  } cases[] = {
      {"install", {{"id", "abc"}}, "Invalid game ID."},
      {"install", {{"id", testing::kOtherGameId}}, kGameGone},
      {"launch", {{"id", testing::kOtherGameId}, {"server", "example.org"}}, kGameGone},
      {"launch", {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}, kGameGone},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.op, c.args), c.expected) << c.args.dump();
  EXPECT_FALSE(core->operation.copy().has_value());
}

TEST_F(DispatchTest, LaunchStartsWithoutAServerUnlessOneIsGivenAsText) {
  for (const json& server : {json(""), json(5), json(nullptr)}) {
    const Result<json> reply = dispatch("launch", {{"id", kGameId}, {"server", server}});
    ASSERT_TRUE(reply.ok()) << server.dump() << ": " << reply.error();
    EXPECT_EQ(*reply, (json{{"started", true}}));
    EXPECT_EQ(core->operation.copy()->game_id, kGameId);
  }
}

TEST_F(DispatchTest, LaunchWithAnAddressThatDoesNotParseStartsNothing) {
  const std::string address = "example.org:99999";
  const Result<servers::ServerAddress> parsed = servers::parse_server_address(address);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(error_of("launch", {{"id", kGameId}, {"server", address}}), parsed.error());
  EXPECT_FALSE(core->busy.load());
  EXPECT_FALSE(core->operation.copy().has_value());
  EXPECT_TRUE(shell->events().empty());
}

TEST_F(DispatchTest, OpenMusicLinkNeedsADesktopAfterItsLink) {
  make_core({testing::sample_game()}, /*with_shell=*/false);
  EXPECT_EQ(error_of("openMusicLink"), "Missing url.");
  EXPECT_EQ(error_of("openMusicLink", {{"url", "https://music.youtube.com/watch?v=x"}}), "No desktop window");
}

TEST_F(DispatchTest, AccountChangesAnswerTheSnapshot) {
  const Result<json> created = dispatch("offlineAccount", {{"name", "Steve"}});
  ASSERT_TRUE(created.ok()) << created.error();
  const json& accounts = (*created)["data"]["accounts"];
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0]["name"], "Steve");
  EXPECT_EQ((*created)["data"]["selectedAccount"], accounts[0]["id"]);

  EXPECT_EQ(error_of("offlineAccount", {{"name", "steve"}}), "That profile name already exists.");
  EXPECT_EQ(error_of("removeAccount", {{"id", "nobody"}}), "Account not found");
  const Result<json> removed = dispatch("removeAccount", {{"id", accounts[0]["id"]}});
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ((*removed)["data"]["accounts"], json::array());
}

// The synchronous content run.

TEST_F(DispatchTest, AFailedContentRunIsRecordedBeforeTheRunnerIsFreed) {
  core->cancel = true;
  const Result<json> reply = dispatch("discoverUpdate", {{"gameId", kGameId}, {"path", "mods/a.jar"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(core->cancel.load());
  EXPECT_FALSE(core->busy.load());

  const std::optional<model::Operation> record = core->operation.copy();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->phase, model::Phase::kFailed);
  EXPECT_EQ(record->game_id, kGameId);
  EXPECT_EQ(record->message, reply.error());
  EXPECT_EQ(record->error, std::nullopt);
  // Recorded while the flag is held, so no starter can slip in between and lose its record.
  const std::vector<std::pair<std::string, bool>> expected = {{"operation", true}, {"state-changed", false}};
  EXPECT_EQ(shell->busy_at(), expected);
  EXPECT_EQ(shell->events_named("state-changed").at(0).payload, "null");
}

TEST_F(DispatchTest, AContentRunWithoutAGameRecordsNothingButStillSignalsTheChange) {
  for (const json& args : {json::object(), json{{"gameId", 5}}}) {
    shell->clear();
    ASSERT_FALSE(dispatch("discoverModpack", args).ok());
    EXPECT_FALSE(core->operation.copy().has_value()) << args.dump();
    ASSERT_EQ(shell->events().size(), 1u);
    EXPECT_EQ(shell->events()[0].event, "state-changed");
  }
}

TEST_F(DispatchTest, AContentRunAnswersItsReplyAndCatchesAFault) {
  const json args = {{"gameId", kGameId}};
  const Result<json> good = run_content_operation(*core, args, [] { return Result<json>(json{{"path", "/x"}}); });
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, (json{{"path", "/x"}}));
  EXPECT_FALSE(core->operation.copy().has_value());

  const Result<json> faulty =
      run_content_operation(*core, args, []() -> Result<json> { throw std::runtime_error("x"); });
  EXPECT_EQ(faulty.ok() ? "(ok)" : faulty.error(), kInternalFailure);
  EXPECT_FALSE(core->busy.load());
  EXPECT_EQ(core->operation.copy()->message, kInternalFailure);
  EXPECT_EQ(shell->events_named("state-changed").size(), 2u);
}

}  // namespace
}  // namespace tolm::commands
