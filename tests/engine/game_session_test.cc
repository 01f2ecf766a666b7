// The session of a running game without a window: its output in the game log (its head and
// newest output, cuts, redaction, UTF-8, log4j events), the crash analysis of its output, a new
// log file for every session, output pumps that end with the game,
// the argument file removed once Java has read it, its exit recorded as "ready" or "failed", its
// play time, and the rule that leaves another game's operation alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/session_fixture.h"
#include "model/busy_lease.h"
#include "model/progress.h"
#include "support/stop_file.h"

namespace tolm::engine {
namespace {

namespace fs = std::filesystem;
using testing::Desktop;
using testing::kGameId;
using testing::NoDesktop;
using testing::SessionFixture;
using testing::unexpected_exit;
using namespace std::chrono_literals;

// Standard output and standard error are logged by separate pumps, so the order of lines between
// the two is not fixed. Sorting lets a test compare which lines were logged without relying on
// that order.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What one stream's pump logs of what the game wrote.
struct PumpCase {
  const char* label;
  std::string written;
  // The two kinds hide differently. A value is replaced even inside a longer word, so "abcdef0"
  // becomes "[REDACTED]0", while a name is replaced only as a word of its own, so "java" leaves
  // "javac" alone. A value as short as "0" is not replaced.
  diagnostics::KnownSecrets secrets;
  std::string logged;
};

TEST(PumpGameOutput, LinesAsTheyAreLogged) {
  const std::string mib(1'048'576, 'a');
  // The log4j case asks local_event_time for its expected time, because the pump writes local time
  // and a fixed text would hold in one zone only.
  const std::vector<PumpCase> cases = {
      {"line feeds end lines; a last line without one still counts", "one\ntwo\n\nthree", {}, "one\ntwo\n\nthree\n"},
      {"a carriage return before the line feed goes with it",
       "dos\r\nmac\rmid\r\r\nend\r",
       {},
       "dos\nmac\rmid\r\nend\r\n"},
      {"secrets of three bytes or more are redacted; the offline token is not",
       "token=abcdef0 player Steve\nSteve\n",
       {.values = {"abcdef", "0"}, .names = {"Steve"}},
       "token=[REDACTED]0 player [REDACTED]\n[REDACTED]\n"},
      {"a last line without a line feed is redacted too",
       "joined\ntoken=abcdef player Steve",
       {.values = {"abcdef"}, .names = {"Steve"}},
       "joined\ntoken=[REDACTED] player [REDACTED]\n"},
      {"the player's name where it stands as a word of its own",
       "Setting user: java\njava.lang.OutOfMemoryError: Java heap space\njavac -Djava.home=x\n",
       {.values = {"0"}, .names = {"java"}},
       "Setting user: [REDACTED]\n[REDACTED].lang.OutOfMemoryError: Java heap space\njavac -Djava.home=x\n"},
      {"bytes that are not UTF-8 become U+FFFD and logging goes on",
       "good\n\xff bad\nlater\n",
       {},
       "good\n\ufffd bad\nlater\n"},
      {"the game's log4j events as its plain lines",
       "<log4j:Event logger=\"x\" timestamp=\"1700000000000\" level=\"INFO\" thread=\"Render thread\">\n"
       "  <log4j:Message><![CDATA[Setting user: Steve]]></log4j:Message>\n</log4j:Event>\n",
       {.values = {}, .names = {"Steve"}},
       "[" + local_event_time(1'700'000'000'000) + "] [Render thread/INFO]: Setting user: [REDACTED]\n"},
      {"a line is cut after 1 MiB and the rest of it discarded", mib + "rest\nnext\n", {}, mib + "\nnext\n"},
      {"a cut never splits a character", mib.substr(1) + "\xc3\xa9" + "x\nnext\n", {}, mib.substr(1) + "\nnext\n"},
  };
  for (const PumpCase& c : cases) {
    SCOPED_TRACE(c.label);
    SessionFixture<NoDesktop> fixture;
    // The bytes go through a file and cat, so they reach the pump over a real pipe exactly as
    // given, without a shell or printf changing them.
    const std::filesystem::path written = fixture.data.path() / "written.bin";
    testing::write_file(written, c.written);
    std::unique_ptr<platform::Process> process = fixture.spawn({"/bin/cat", written.string()});
    ASSERT_NE(process, nullptr);
    const model::GameLayout layout(fixture.folder());
    // The log takes over the writer of a newly made log file. The function passed last runs the
    // work it is handed at once, on the calling thread, and reports success.
    SessionLog log(fixture.core->files, layout,
                   std::move(engine::replace_game_log(*fixture.core->files, layout)).value(), c.secrets,
                   [](const std::function<void()>& replace) {
                     replace();
                     return true;
                   });
    // Runs on the test's own thread and returns when the stream has ended, so the checks below
    // need no waiting.
    pump_game_output(*process, platform::OutputStream::kStdout, log);
    // A wait of zero passes only if the pump reported its end before it returned.
    EXPECT_TRUE(log.wait_for_streams(1, std::chrono::milliseconds(0))) << "the pump told the log it ended";
    // Had the pump stopped reading early and closed the pipe, cat would have died of the broken
    // pipe instead of ending with 0.
    EXPECT_EQ(*process->wait(), 0) << "the pump read the stream to its end";
    EXPECT_EQ(fixture.log(), c.logged);
  }
}

// A long session keeps its first MiB and its newest 7 MiB, whichever stream they came from: 9 MiB
// on standard output, then 1 MiB on standard error, in lines of 1 KiB.
TEST(GameSession, ALongSessionKeepsItsFirstMiBAndItsNewestSevenMiB) {
  SessionFixture<NoDesktop> fixture;
  // With its line feed, a line of 1,023 characters is exactly 1 KiB, so counts of lines are also
  // counts of KiB.
  const std::string out(1023, 'o');
  const std::string err(1023, 'e');
  // The semicolon makes the order certain: the 1,024 lines on standard error are written only
  // after all 9,216 on standard output, which makes them the newest.
  fixture.start_script("yes " + out + " | head -n 9216; yes " + err + " | head -n 1024 >&2");
  ASSERT_TRUE(fixture.idle());
  std::vector<std::string> lines;
  std::istringstream in(fixture.log());
  // The lines stay in file order here, because the places of the head, the notice and the tail are
  // what is checked.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 1,024 lines of 1 KiB fill the head, 7,168 the tail; 10,240 came.
  ASSERT_EQ(lines.size(), 1024u + 1 + 7168);
  EXPECT_EQ(std::count(lines.begin(), lines.begin() + 1024, out), 1024);
  // Of 10,240 lines, 1,024 stay in the head and 7,168 in the tail, which leaves 2,048. The notice
  // stands between the two parts, at index 1,024.
  EXPECT_EQ(lines[1024], "[TOLM] 2048 lines of game output left out here");
  // The tail of 7,168 lines holds all 1,024 of standard error, so the other 6,144 are the last
  // ones of standard output.
  EXPECT_EQ(std::count(lines.begin() + 1025, lines.end(), err), 1024) << "the newest output is all there";
  EXPECT_EQ(std::count(lines.begin() + 1025, lines.end(), out), 6144);
  EXPECT_FALSE(fs::exists(model::GameLayout(fixture.folder()).trimmed_log()));
  EXPECT_EQ(fixture.operation()->phase, model::Phase::kReady) << "the game was never blocked on a full pipe";
}

TEST(GameSession, EverySessionWritesANewLogThatNoEarlierWriterReaches) {
  SessionFixture<NoDesktop> fixture;
  const model::GameLayout layout(fixture.folder());
  // This writer stays open while the log is replaced below, as that of a pump still running would.
  // The name then belongs to a new file, and later writes through this writer go to the old one.
  Result<std::unique_ptr<platform::FileWriter>> earlier = replace_game_log(*fixture.core->files, layout);
  ASSERT_TRUE(earlier.ok()) << earlier.error();
  ASSERT_TRUE((*earlier)->write("the earlier session's line\n").ok());
  Result<std::unique_ptr<platform::FileWriter>> next = replace_game_log(*fixture.core->files, layout);
  ASSERT_TRUE(next.ok()) << next.error();
  // A pump of the earlier session that still runs writes on into the file it had.
  ASSERT_TRUE((*earlier)->write("STRAGGLER\n").ok());
  ASSERT_TRUE((*next)->write("the next session's line\n").ok());
  EXPECT_EQ(fixture.log(), "the next session's line\n");
  // The new log is made under a name of its own first; once it has taken the log's place, nothing
  // may be left at that name.
  EXPECT_FALSE(fs::exists(layout.next_log()));
}

TEST(GameSession, ALinkAtTheLogsNamesIsReplacedNeverFollowed) {
  // Replacing the log touches two names, the one the new file is made under and the final one, and
  // a link at either could lead the writes into another file.
  for (const bool at_next_log : {false, true}) {
    SCOPED_TRACE(at_next_log ? "a link left at the new log's name" : "a link at the log's name");
    SessionFixture<NoDesktop> fixture;
    const model::GameLayout layout(fixture.folder());
    const fs::path victim = fixture.data.path() / "victim.txt";
    testing::write_file(victim, "the player's own file");
    fs::create_symlink(victim, at_next_log ? layout.next_log() : layout.latest_log());
    Result<std::unique_ptr<platform::FileWriter>> log = replace_game_log(*fixture.core->files, layout);
    ASSERT_TRUE(log.ok()) << log.error();
    ASSERT_TRUE((*log)->write("game output\n").ok());
    EXPECT_EQ(testing::read_file(victim), "the player's own file");
    // The status of the name itself is asked for. The plain is_regular_file follows links, so it
    // would also be true for a link that still pointed at the victim.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(layout.latest_log())));
    EXPECT_EQ(fixture.log(), "game output\n");
  }
}

TEST(GameSession, TheOutputPumpsEndWithTheGameThoughAProcessItLeftBehindKeepsWriting) {
  SessionFixture<NoDesktop> fixture;
  // The file is what ends the loop left behind, and the time limit keeps that loop from outliving
  // a failed test for long.
  testing::StopFile stop(fixture.data.path() / "stop", std::chrono::seconds(30));
  // The loop in the background inherits the game's standard output, so the pipe does not reach its
  // end when the game exits. A pump that waited for the end of the stream would go on as long as
  // the loop does.
  fixture.start_script("(while [ ! -e '" + stop.path().string() +
                       "' ]; do echo left; sleep 0.02; done) & echo own; exit 0");
  ASSERT_TRUE(fixture.idle());
  // The loop is told to stop only after the session was seen to end; stopping it earlier would let
  // the pipe close and hide a pump that waits for that.
  EXPECT_FALSE(stop.stop()) << "the session lasted as long as the loop the game left behind";
  // The loop it left behind may have written first: the game's own line is among the logged ones.
  EXPECT_NE(("\n" + fixture.log()).find("\nown\n"), std::string::npos) << fixture.log();
  EXPECT_EQ(fixture.operation()->message, "Game closed. Ready to play.");
}

// Whether `path` is gone within the session deadline.
bool removed_in_time(const fs::path& path) {
  // Real time is measured here, since the fixture's own clock moves only when a test moves it. The
  // steady clock is not changed by corrections of the system's time.
  const auto deadline = std::chrono::steady_clock::now() + testing::kSessionDeadline;
  while (fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(GameSession, TheArgumentFileGoesAtTheGamesFirstOutput) {
  SessionFixture<Desktop> fixture;
  const fs::path argument_file = model::GameLayout(fixture.folder()).argument_file();
  testing::write_file(argument_file, "--accessToken secret");
  // After its one line the script waits for a file named "go" in its working folder, so the game
  // is sure to be alive while the checks run.
  fixture.hand_over(fixture.spawn({"/bin/sh", "-c", "echo started; while [ ! -e go ]; do sleep 0.02; done"}), {},
                    argument_file);
  // The log is written on another thread, so the test polls for the first line. When the time runs
  // out, the loop ends and the comparison below fails.
  const auto deadline = std::chrono::steady_clock::now() + testing::kSessionDeadline;
  while (fixture.log().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fixture.log(), "started\n");
  // No waiting is needed: the file is removed before the line is logged, so a test that has seen
  // the line must find the file gone.
  EXPECT_FALSE(fs::exists(argument_file)) << "removed before the first line was logged";
  EXPECT_TRUE(fixture.running());
  // Lets the script's loop end; without this file the game would run on after the test.
  testing::write_file(fixture.folder() / "go", "");
}

TEST(GameSession, TheArgumentFileOfASilentGameGoesAfterTenSecondsOfWatching) {
  SessionFixture<NoDesktop> fixture;
  const fs::path argument_file = model::GameLayout(fixture.folder()).argument_file();
  testing::write_file(argument_file, "--accessToken secret");
  // Nothing is ever printed, so the first output cannot be what removes the file, and only the
  // watch is left to do it.
  fixture.hand_over(fixture.spawn({"/bin/sh", "-c", "while [ ! -e go ]; do sleep 0.02; done"}), {}, argument_file);
  // The ten seconds pass almost at once, because the fake sleeper records a wait and returns.
  EXPECT_TRUE(removed_in_time(argument_file));
  EXPECT_TRUE(fixture.running());
  const std::vector<int64_t> waits = fixture.desktop.sleeper.waits_ms();
  // 40 waits of 250 ms make the ten seconds. Only waits of that length are counted, since the
  // sleeper records others too, and more are allowed because the game is still running.
  EXPECT_GE(std::count(waits.begin(), waits.end(), 250), 40) << "40 watch passes of 250 ms first";
  testing::write_file(fixture.folder() / "go", "");
}

// The peak resident memory of this process so far, in KiB.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmHWM is the high-water mark that Linux keeps for resident memory, in KiB. The six
    // characters of the label are skipped, and stol passes over the blanks and stops before the
    // unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the file cannot be read or has no such line.
  return -1;
}

TEST(GameSession, AStreamWithoutLineFeedsKeepsMemoryBounded) {
  SessionFixture<NoDesktop> fixture;
  const long before = peak_memory_kib();
  // 209,715,200 bytes are 200 MiB. They are zeros turned into "a", so the first line feed comes
  // only after all of them.
  fixture.start_script("head -c 209715200 /dev/zero | tr '\\0' a; printf '\\nafter\\n'");
  ASSERT_TRUE(fixture.idle());
  const long grown = peak_memory_kib() - before;
  // The limit of 64 MiB leaves room for buffers and the 1 MiB that is kept of the line, but not
  // for a line of 200 MiB held in memory.
  EXPECT_LT(grown, 64 * 1024) << "KiB more at the peak after 200 MiB without a line feed";
  // The line "after" shows that the reader, while discarding the rest of the long line, still
  // found its line feed and went on with the next one.
  EXPECT_EQ(fixture.log(), std::string(1'048'576, 'a') + "\nafter\n");
}

TEST(GameSession, BytesThatAreNotUtf8AreReplacedAndBothStreamsGoOn) {
  SessionFixture<NoDesktop> fixture;
  // The shell's printf turns \377 into the single byte 0xFF, which no valid UTF-8 contains. The
  // pause puts a write on standard error after the bad byte on the other stream.
  fixture.start_script("printf 'one\\n\\377\\ntwo\\n'; printf 'err\\n' >&2; sleep 0.1; printf 'err2\\n' >&2");
  ASSERT_TRUE(fixture.idle());
  // U+FFFD is last because strings compare as unsigned bytes and its first byte, 0xEF, is above
  // all ASCII.
  EXPECT_EQ(sorted_lines(fixture.log()), (std::vector<std::string>{"err", "err2", "one", "two", "\ufffd"}));
  // A stream closed too early would have made the script's last printf fail, and the session would
  // have ended as failed.
  EXPECT_EQ(fixture.operation()->message, "Game closed. Ready to play.") << "the game could still write";
}

// The crash analysis reads the session's output as the game wrote it: a player named like a word
// of the crash leaves the finding as it is, while the log and the finding's evidence hide the
// player and the token.
TEST(GameSession, TheCrashIsFoundInTheOutputAsTheGameWroteIt) {
  SessionFixture<NoDesktop> fixture;
  // The player's name is also the first word of the exception's class. Redacting first would leave
  // "[REDACTED].lang.OutOfMemoryError", without the class name that the analysis has to find.
  fixture.start_script(
      "echo 'Setting user: java'; echo 'java.lang.OutOfMemoryError: Java heap space for java tok123' >&2; exit 1",
      {.values = {"tok123"}, .names = {"java"}});
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->message,
            "Minecraft ran out of memory. The game used all 4 GB it was given. Give it more memory, or remove heavy "
            "mods or shaders.");
  // "Java" in "Java heap space" stays, because a name is matched with its exact case.
  EXPECT_EQ(sorted_lines(fixture.log()),
            (std::vector<std::string>{"Setting user: [REDACTED]",
                                      "[REDACTED].lang.OutOfMemoryError: Java heap space for [REDACTED] [REDACTED]"}));
  const nlohmann::json finding = nlohmann::json::parse(testing::read_file(fixture.folder() / "logs/tolm-crash.json"));
  EXPECT_EQ(finding["evidence"],
            nlohmann::json({"[REDACTED].lang.OutOfMemoryError: Java heap space for [REDACTED] [REDACTED]"}));
}

// Mod names come from the log into every text of the finding, so a player named like a mod and a
// token inside a mod's name are hidden from the title and summary, the action labels and the
// evidence, in the crash file, the page's event and the recorded failure alike.
TEST(GameSession, TheFindingsTextsFromTheLogHideThePlayerAndTheToken) {
  SessionFixture<NoDesktop> fixture;
  // The token stands inside the name of one mod, and the player is called like the other. The id
  // "flywheel" in lower case is not the player's name, so it stays readable in the evidence and in
  // the link.
  fixture.start_script(
      "echo 'Incompatible mod set!'; echo \" - Mod 'Create tok123' (create) 0.5.1 requires version >=1.2 of mod "
      "'Flywheel' (flywheel) which is "
      "missing!\"; exit 1",
      {.values = {"tok123"}, .names = {"Flywheel"}});
  ASSERT_TRUE(fixture.idle());
  const std::string summary =
      "Create [REDACTED] needs [REDACTED] (version >=1.2), which isn't installed in this game. Add [REDACTED], or "
      "disable Create [REDACTED].";
  // The recorded message is the finding's title, a space and its summary, so this one comparison
  // covers the redaction of both.
  EXPECT_EQ(fixture.operation()->message, "A required mod is missing. " + summary);
  const nlohmann::json finding = nlohmann::json::parse(testing::read_file(fixture.folder() / "logs/tolm-crash.json"));
  EXPECT_EQ(finding["code"], "TOLM-CRASH-MOD-MISSING");
  EXPECT_EQ(finding["summary"], summary);
  EXPECT_EQ(finding["evidence"], nlohmann::json({"Mod 'Create [REDACTED]' (create) 0.5.1 requires version >=1.2 of "
                                                 "mod '[REDACTED]' (flywheel) which is missing"}));
  EXPECT_EQ(finding["actions"], nlohmann::json::parse(R"([{"kind": "modrinth", "label": "Find [REDACTED] on Modrinth",
                                                          "url": "https://modrinth.com/mod/flywheel"}])"));
  // Exactly one event is expected, and its diagnosis must equal the finding in the crash file, so
  // what was checked on the file holds for the page as well.
  const std::vector<testing::RecordedEvent> diagnosis = fixture.shell->events_named("crash-diagnosis");
  ASSERT_EQ(diagnosis.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(diagnosis[0].payload)["diagnosis"], finding);
}

TEST(GameSession, TheAccessTokenAndThePlayerNameNeverReachTheLog) {
  SessionFixture<NoDesktop> fixture;
  // The token goes to standard output and the name to both streams, so each of the two pumps has
  // to redact.
  fixture.start_script("echo '--accessToken eyJtoken.secret --username Alex'; echo 'Alex joined' >&2",
                       {.values = {"eyJtoken.secret"}, .names = {"Alex"}});
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(sorted_lines(fixture.log()),
            (std::vector<std::string>{"--accessToken [REDACTED] --username [REDACTED]", "[REDACTED] joined"}));
}

TEST(GameSession, ExitCodesDecideTheRecordedEnd) {
  struct Case {
    std::string script;
    model::Phase phase;
    std::string message;
  };
  // A process ended by a signal is reported as 128 plus the signal's number, so signal 9 gives
  // 137.
  const std::vector<Case> cases = {
      {"exit 0", model::Phase::kReady, "Game closed. Ready to play."},
      {"exit 3", model::Phase::kFailed, unexpected_exit(3)},
      {"kill -9 $$", model::Phase::kFailed, unexpected_exit(137)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SessionFixture<NoDesktop> fixture;
    const std::filesystem::path argument_file = fixture.folder() / "launch.args";
    testing::write_file(argument_file, "-cp x");
    fixture.hand_over(fixture.spawn({"/bin/sh", "-c", c.script}), {}, argument_file);
    ASSERT_TRUE(fixture.idle());
    const std::optional<model::Operation> end = fixture.operation();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->phase, c.phase);
    EXPECT_EQ(end->message, c.message);
    EXPECT_EQ(end->game_id, kGameId);
    EXPECT_FALSE(fixture.running());
    // None of these scripts prints anything, so the file has to go without a first output to set
    // it off.
    EXPECT_FALSE(std::filesystem::exists(argument_file));
    // The order counts too: the page hears that the game exited before it gets the operation that
    // records the end.
    EXPECT_EQ(fixture.event_names(), (std::vector<std::string>{"game-exited", "operation"}));
    const std::vector<int64_t> waits = fixture.desktop.sleeper.waits_ms();
    const bool failed = c.phase == model::Phase::kFailed;
    // The pause of 300 ms belongs to the crash analysis, so it must show up once for a failed end
    // and not at all for a normal one.
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 300), failed ? 1 : 0) << "the pause before the crash analysis";
    if (failed) {
      EXPECT_EQ(end->id, kGameId);
      EXPECT_EQ(end->error, c.message);
    } else {
      EXPECT_EQ(end->error, std::nullopt);
    }
  }
}

TEST(GameSession, PlayTimeCountsAtMostADayAndNothingWhenTheClockWentBack) {
  struct Case {
    std::chrono::nanoseconds played;
    uint64_t before;
    uint64_t after;
  };
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // Whole seconds are counted: 90.9 s adds 90 to 10. 30 hours count as one day, 86,400 s. A clock
  // set back by an hour adds nothing. One hour on top of the largest value less 5 would wrap
  // round, so the sum stops at the largest value.
  const std::vector<Case> cases = {
      {90s + 900ms, 10, 100},
      {30h, 0, 86'400},
      {-1h, 500, 500},
      {1h, most - 5, most},
  };
  for (const Case& c : cases) {
    SessionFixture<NoDesktop> fixture;
    fixture.core->state.with([&](model::Data& data) { data.games[0].playtime = c.before; });
    const std::filesystem::path go = fixture.folder() / "go";
    fixture.start_script("while [ ! -e go ]; do sleep 0.02; done");
    // The clock has to move after the session has noted its start and before the game ends, which
    // is why the script waits for the file "go".
    fixture.clock.advance(c.played);
    testing::write_file(go, "");
    ASSERT_TRUE(fixture.idle());
    EXPECT_EQ(fixture.playtime(), c.after) << c.played.count() << " ns played";
    // The state file is read as well, because a play time that changed only in memory would be
    // lost at the next start.
    EXPECT_NE(testing::read_file(fixture.data.path() / "state.json").find("\"playtime\": " + std::to_string(c.after)),
              std::string::npos)
        << "the play time is saved";
  }
}

TEST(GameSession, AnotherGamesOperationIsLeftAloneAndThePageToldInstead) {
  for (const std::string script : {"exit 3", "exit 0"}) {
    SCOPED_TRACE(script);
    SessionFixture<NoDesktop> fixture;
    std::optional<model::BusyLease> lease = model::BusyLease::take(*fixture.core);
    model::report_phase(*fixture.core, testing::kOtherGameId, model::Phase::kDownloading, "Installing");
    const std::optional<model::Operation> install = fixture.operation();
    // Reporting the other game's phase has sent events of its own; clearing them leaves only those
    // of the session.
    fixture.shell->clear();
    fixture.start_script(script);
    ASSERT_TRUE(fixture.idle());
    EXPECT_EQ(fixture.operation(), install);
    const std::vector<testing::RecordedEvent> events = fixture.shell->events();
    std::vector<std::string> expected = {"game-exited", "state-changed"};
    // A normal end needs no word of its own, while a failure that cannot be put into the operation
    // is sent as an event between the other two.
    if (script == "exit 3") expected = {"game-exited", "game-failure", "state-changed"};
    EXPECT_EQ(fixture.event_names(), expected);
    if (script == "exit 3") {
      EXPECT_EQ(events[1].value, unexpected_exit(3));
    }
    EXPECT_EQ(events.back().payload, "null");
  }
}

TEST(GameSession, TheGamesOwnOperationIsReplacedByItsEnd) {
  SessionFixture<NoDesktop> fixture;
  // The same set-up as in the test before, except that the operation belongs to the game that
  // ends, so the end may replace it.
  std::optional<model::BusyLease> lease = model::BusyLease::take(*fixture.core);
  model::report_phase(*fixture.core, kGameId, model::Phase::kRunning, "Playing since 21:07 · OFFLINE PROFILE");
  fixture.start_script("exit 0");
  ASSERT_TRUE(fixture.idle());
  EXPECT_EQ(fixture.operation()->phase, model::Phase::kReady);
}

// A session thread the system cannot start leaves no game behind that plays for ever or blocks
// on a full pipe: the game is ended and out of Core.running, whichever of the four starts failed,
// and the exit monitor, once it runs, records the end as a stop.
TEST(GameSession, AThreadThatCannotStartEndsTheGame) {
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE("start " + std::to_string(failing) + " fails");
    SessionFixture<NoDesktop> fixture;
    int starts = 0;
    // Stands in for the start of a thread: the chosen call throws the error std::thread gives when
    // the system has no more threads, and the others start a real one.
    fixture.session_threads = [&starts, failing](std::function<void()> work) {
      if (++starts == failing) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      std::thread(std::move(work)).detach();
    };
    // The loop has no end of its own and keeps writing, so without a pump it would soon block on a
    // full pipe; only being ended by the session stops it.
    std::unique_ptr<platform::Process> game = fixture.spawn({"/bin/sh", "-c", "while :; do echo busy; done"});
    // Taken now, because the process object is moved into the session below and the pointer is
    // null after that.
    const auto pid = static_cast<uint32_t>(game->pid());
    EXPECT_THROW(fixture.hand_over(std::move(game)), std::system_error);
    const bool left_running = fixture.running();
    EXPECT_FALSE(left_running);
    // Reached only when the check above has failed, so that the endless shell does not outlive the
    // test.
    if (left_running) ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(fixture.idle());
    EXPECT_EQ(fixture.engine.sessions->find(pid), nullptr);
    const std::optional<model::Operation> end = fixture.operation();
    // With the first start refused, no end is recorded at all. From the second on there is one,
    // and it reads as ready although the game was killed, not as a failure with code 137.
    if (failing == 1) {
      EXPECT_EQ(end, std::nullopt);
    } else {
      ASSERT_TRUE(end.has_value());
      EXPECT_EQ(end->phase, model::Phase::kReady);
      EXPECT_EQ(end->message, "Game closed. Ready to play.");
    }
  }
}

// A process whose wait faults, as no real one does.
class FaultingProcess final : public platform::Process {
 public:
  int pid() const override { return 4242; }
  int pidfd() const override { return -1; }
  // Zero bytes mean the end of the stream, so a pump has nothing to read and the fault in wait is
  // what the test meets.
  Result<size_t> read(platform::OutputStream, char*, size_t) override { return size_t{0}; }
  Result<int> wait() override { throw std::logic_error("wait fault"); }
  // Signals nothing, so the invented pid cannot hit a real process.
  Status kill() override { return ok_status(); }
};

// A session thread handles the failures its calls answer; a fault is not hidden in it. A starter
// that runs the thread in place hands it to its caller, and the thread still counts as ended.
TEST(GameSession, AFaultInASessionThreadIsNotHidden) {
  SessionFixture<NoDesktop> fixture;
  // Everything is shared with the fixture except the starter, which runs the work on the calling
  // thread. On a thread of its own, an exception that escaped would end the whole test program;
  // here it can be caught.
  const Engine in_place{fixture.http,
                        fixture.clock,
                        fixture.credentials,
                        fixture.spawner,
                        fixture.desktop.windows,
                        fixture.desktop.sleeper,
                        fixture.catalog,
                        fixture.skins,
                        fixture.crash,
                        [](std::function<void()> work) { work(); }};
  EXPECT_THROW(
      start_adopted_session(in_place, *fixture.core, kGameId, fixture.clock.now(), std::make_unique<FaultingProcess>()),
      std::logic_error);
  // The wait is zero because the work already ran in place. It fails if the exception skipped the
  // step that counts the thread as ended, which would leave anyone waiting for idle sessions
  // stuck.
  EXPECT_TRUE(in_place.sessions->wait_until_idle(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace tolm::engine
