/*
 * Checks the snapshot, the single JSON object that shows the page the program's state. The tests
 * set up the core (games, the operation record, running sessions) and the context (disk, memory,
 * build configuration), then read the result in one of two ways. build_snapshot(...).readable()
 * gives JSON for checking values, while handle_dispatch with reply_text gives the exact text that
 * is sent. The text matters because names and messages may hold bytes that are not UTF-8, and one
 * of them must not spoil the whole reply.
 */
#include "commands/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/reply_text.h"
#include "commands/dispatch_fixture.h"
#include "model/progress.h"
#include "model/state_file.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;

TEST_F(DispatchTest, TheSnapshotHasItsNineKeys) {
  // Records each path the snapshot asks about, so the test can show that free space is read once
  // and for the data directory.
  std::vector<fs::path> asked;
  context.free_space = [&](const fs::path& path) {
    asked.push_back(path);
    return kFreeBytes;
  };
  // One byte short of 8193 MiB, so ramMB is 8192 only if the division rounds down.
  context.total_memory = [] { return std::optional<uint64_t>((8ULL << 30) + (1 << 20) - 1); };
  const json snapshot = build_snapshot(*core, context).readable();

  std::vector<std::string> keys;
  // The JSON library iterates an object in key order, so the expected list is alphabetical
  // whatever order the snapshot was built in.
  for (const auto& [key, value] : snapshot.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "configuration", "data", "freeDisk", "operation", "ramMB",
                                            "root", "running", "version"}));
  EXPECT_EQ(snapshot["operation"], nullptr) << "no operation has run yet";
  // With no game running this is an empty object, not null as operation is.
  EXPECT_EQ(snapshot["running"], json::object());
  EXPECT_EQ(snapshot["ramMB"], 8192);
  EXPECT_EQ(snapshot["freeDisk"], kFreeBytes);
  EXPECT_EQ(asked, std::vector<fs::path>{data_dir()});
  EXPECT_EQ(snapshot["root"], data_dir().string());
  EXPECT_EQ(snapshot["version"], "1.9.0");
  EXPECT_EQ(snapshot["data"]["games"][0]["id"], kGameId);
  EXPECT_EQ(snapshot["data"]["selectedGame"], nullptr);
  const json all = {{"lan", true},          {"offlineServers", true}, {"onlineServers", true}, {"ownership", true},
                    {"personalSkin", true}, {"realms", true},         {"singleplayer", true}};
  // Starts from the full set and turns off four flags, so an offline account keeps lan,
  // offlineServers and singleplayer.
  json offline = all;
  for (const char* key : {"onlineServers", "ownership", "personalSkin", "realms"}) offline[key] = false;
  EXPECT_EQ(snapshot["capabilities"], (json{{"microsoft", all}, {"offline", offline}}));
}

TEST_F(DispatchTest, TheSnapshotCarriesTheRecordAndTheRunningGames) {
  model::report_phase(*core, kGameId, model::Phase::kReady, "Backup saved.");
  // A running game appears as its id mapped to the pid alone; the rest of the session stays inside
  // the program.
  core->running.with([](auto& running) { running[kGameId] = model::GameSession{.pid = 4242}; });
  const json snapshot = build_snapshot(*core, context).readable();
  EXPECT_EQ(snapshot["running"], (json{{kGameId, 4242}}));
  const json& operation = snapshot["operation"];
  // A record keeps all its keys even when they have nothing to say: error is null and done is 0
  // here, so the page can read them without checking that they exist.
  EXPECT_EQ(operation.size(), 9u);
  EXPECT_EQ(operation["phase"], "ready");
  EXPECT_EQ(operation["gameId"], kGameId);
  EXPECT_EQ(operation["error"], nullptr);
  EXPECT_EQ(operation["done"], 0);
}

TEST_F(DispatchTest, MemoryThatCannotBeReadIsZero) {
  // An empty optional means the amount is unknown. The page still gets a number, so 0 stands for
  // unknown.
  context.total_memory = [] { return std::optional<uint64_t>(); };
  EXPECT_EQ(build_snapshot(*core, context).readable()["ramMB"], 0);
}

TEST_F(DispatchTest, ConfigurationFlagsComeFromTheBuildConfiguration) {
  // The defaults differ: without an invite URL, or with one that is not a string, discord is true,
  // and only the placeholder URL turns it off. microsoft and updates need a usable value, so a
  // numeric client id or an updates entry that is not an object gives false and not an error.
  const struct {
    json config;
    json flags;
  } cases[] = {
      {{{"support", {{"discordInviteUrl", "https://discord.gg/REPLACE_ME"}}},
        {"microsoftClientId", ""},
        {"updates", {{"endpoint", ""}}}},
       {{"discord", false}, {"microsoft", false}, {"updates", false}}},
      {{{"support", {{"discordInviteUrl", "https://discord.gg/tolm"}}},
        {"microsoftClientId", "client-4711"},
        {"updates", {{"endpoint", "https://updates.example/feed"}}}},
       {{"discord", true}, {"microsoft", true}, {"updates", true}}},
      {{{"schema", 1}}, {{"discord", true}, {"microsoft", false}, {"updates", false}}},
      {{{"support", {{"discordInviteUrl", 5}}}, {"microsoftClientId", 5}, {"updates", "https://x"}},
       {{"discord", true}, {"microsoft", false}, {"updates", false}}},
  };
  for (const auto& c : cases) {
    // Captures the row by reference, which holds because the snapshot is built within the same
    // pass of the loop.
    context.build_config = [&] { return c.config; };
    const json snapshot = build_snapshot(*core, context).readable();
    EXPECT_EQ(snapshot["configuration"], c.flags) << c.config.dump();
    // Searches the whole snapshot, not just configuration, since the values behind the flags must
    // not appear under any key.
    const std::string text = snapshot.dump();
    for (const char* secret : {"client-4711", "updates.example", "discord.gg"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " left the program";
    }
  }
}

// The snapshot goes out as the text it was written as: compact, its keys in byte order, and its
// library the page form as the JSON library writes it, bad UTF-8 replaced the same way.
TEST_F(DispatchTest, TheSnapshotIsSentAsTheTextItWasWrittenAs) {
  model::Game odd = testing::sample_game(testing::kOtherGameId);
  // The e is written \x65 because a hex escape takes in every hex digit after it: "\x9fe" would be
  // read as one escape. The final \xff can never occur in UTF-8.
  odd.name = "Gr\xc3\xbc\xc3\x9f\x65 \"quoted\" \xff";
  odd.tags = {"a\nb"};
  // The copy is returned from the same call that adds the game, so its count includes both the
  // fixture's game and this one.
  const model::Data library = core->state.with([&](model::Data& data) {
    data.games.push_back(odd);
    return data;
  });
  model::report_phase(*core, kGameId, model::Phase::kReady, "Backup saved.");
  core->running.with([](auto& running) { running[kGameId] = model::GameSession{.pid = 4242}; });

  const std::string text = reply_text(Dispatcher(context).handle_dispatch(core, "snapshot", json::object()));
  constexpr auto kReplace = json::error_handler_t::replace;
  const json parsed = json::parse(text);
  // Parsing and dumping again yields the same text only if it was already compact with sorted
  // keys. The parse also rejects bad UTF-8, so the replacement must have happened before this
  // point.
  EXPECT_EQ(text, parsed.dump(-1, ' ', false, kReplace));
  EXPECT_EQ(parsed["ok"]["data"]["games"].size(), library.games.size());
  EXPECT_EQ(parsed["ok"]["data"]["games"][1]["tags"], json::array({"a\nb"}));
  // The valid two-byte letters survive, and the one bad byte becomes one U+FFFD.
  EXPECT_EQ(parsed["ok"]["data"]["games"][1]["name"], "Gr\u00fc\u00dfe \"quoted\" \ufffd");
  EXPECT_EQ(parsed["ok"]["running"], (json{{kGameId, 4242}}));
  EXPECT_EQ(parsed["ok"]["operation"]["message"], "Backup saved.");
}

// A message that is not UTF-8 (a file name as it lay on the disk) reaches the page with U+FFFD in
// place of each bad sequence, in the event and in every snapshot, and the snapshots after it and
// after the next record still answer.
TEST_F(DispatchTest, AMessageThatIsNotUtf8ArrivesReplacedAndLaterSnapshotsStillAnswer) {
  // Three bad sequences: \xe9 opens a three-byte character that the space cuts short, and \xff and
  // \xfe are each invalid alone. The expected text therefore has three U+FFFD.
  model::report_phase(*core, kGameId, model::Phase::kDownloading, "Copying caf\xe9 \xff\xfe.jar");
  const std::vector<testing::RecordedEvent> events = shell->events_named("operation");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::parse(events[0].payload)["message"], "Copying caf\ufffd \ufffd\ufffd.jar");
  // Asked twice, so a first reply that damaged the stored record would show in the second.
  for (const char* time : {"first", "second"}) {
    const std::string text = reply_text(Dispatcher(context).handle_dispatch(core, "snapshot", json::object()));
    // Parsing without exceptions gives a discarded value on bad text, which lets the assertion
    // print that text.
    const json parsed = json::parse(text, nullptr, false);
    ASSERT_TRUE(!parsed.is_discarded() && parsed.contains("ok")) << time << ": " << text;
    EXPECT_EQ(parsed["ok"]["operation"]["message"], "Copying caf\ufffd \ufffd\ufffd.jar") << time << ": " << text;
  }
  // A new record replaces the bad one, and the next snapshot must carry its message alone.
  model::report_phase(*core, kGameId, model::Phase::kReady, "Backup saved.");
  const Result<json> after = dispatch("snapshot", json::array());
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ((*after)["operation"]["message"], "Backup saved.");
}

TEST_F(DispatchTest, TheSnapshotOpAnswersTheSnapshot) {
  const Result<json> reply = dispatch("snapshot", json::array());
  ASSERT_TRUE(reply.ok()) << reply.error();
  // Nothing changes the state between the two calls, so the op has to return the snapshot with
  // nothing added or dropped.
  EXPECT_EQ(*reply, build_snapshot(*core, context).readable());
}

}  // namespace
}  // namespace tolm::commands
