// launch_game on a game installed from the fake universe, running the real JVM on the fake game:
// what the game is started with, what the launch records, and the refusals before a process
// starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_library.h"
#include "engine/engine.h"
#include "engine/java_runtime.h"
#include "engine/receipt.h"
#include "model/library.h"
#include "model/progress.h"
#include "model/whole_file.h"
#include "network/shared_client.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/system_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_game.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/library_fixture.h"
#include "support/process_state.h"
#include "support/recording_shell.h"
#include "support/session_threads.h"
#include "support/sign_in_hosts.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fake game that install_game has really installed in a temporary data directory,
// with one offline account able to play it. A test then changes what the launch will find, such as
// a file, the account, the refresh callback or a hook on the shell, and calls launch(). That
// helper waits for the session threads before it returns, so the log, the saved plan and the
// recorded events are read only once they have settled. The shell keeps the events of the install
// as well as of the launch, and baseline_requests marks where the install's network traffic ends.
// Both have to be taken into account when a test looks at what the launch alone did.
constexpr const char* kLaunchVersion = "1.20.1-fake";

// A shell that also runs a hook on every event it records.
class HookedShell final : public testing::RecordingShell {
 public:
  // Records first and runs the hook second, both before the caller gets control back. A change the
  // hook makes is therefore in place before the code that sent the event takes its next step,
  // which is how tests alter the world in the middle of a launch.
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    testing::RecordingShell::emit(event, payload);
    // An empty std::function throws when called, and the hook stays empty in the tests that do not
    // set one, as well as during the install in SetUp.
    if (hook) hook(payload);
  }
  // Gets the payload but not the event's name, so a hook has to recognise its moment by the text
  // inside the payload.
  std::function<void(const nlohmann::ordered_json&)> hook;
};

// The members are public because the refusal table reaches them through a LaunchTest reference. A
// test body is a class derived from this one, and C++ would deny it protected members through a
// reference to the base.
class LaunchTest : public ::testing::Test {
 public:
  LaunchTest() : LaunchTest(fs::path()) {}
  // data is declared before data_dir_, so its path exists by the time this initialiser reads it.
  // An empty subfolder adds at most a trailing separator, which later joins do not double.
  explicit LaunchTest(const fs::path& data_subfolder) : data_dir_(data.path() / data_subfolder) {
    const Result<testing::FakeGameJars> jars = testing::build_fake_game(work.path());
    EXPECT_TRUE(jars.ok()) << jars.error();
    // Guards the dereference when the build failed. The constructor can only use EXPECT, since the
    // ASSERT macros return from the function and do not compile in a constructor.
    if (jars.ok()) universe.add(testing::fake_game_version(kLaunchVersion, *jars));
    testing::add_standard_universe(universe);
    model::Game game = testing::sample_game();
    game.version = kLaunchVersion;
    // Comes back in the launch arguments as both limits of the heap, -Xmx256M and -Xms256M.
    game.memory = 256;
    core = testing::core_with_games(data_dir_, {game}, shell);
  }

  // Runs here and not in the constructor so that a failed install or account ends the test before
  // its body. The callback answers 1 << 40, or 1,099,511,627,776, for whatever path it is given,
  // so the install does not depend on the machine the test runs on.
  void SetUp() override {
    const Status installed = install_game(engine, *core, testing::kGameId, [](const fs::path&) { return 1ULL << 40; });
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_TRUE(accounts::create_offline_account(*core, "Steve").ok());
    // Taken after the install has fetched its files. A test that later finds the same count has
    // shown that the launch asked the network for nothing.
    baseline_requests = services.requests().size();
  }

  // Built on data_dir_ and not on data.path(), so it stays right for a fixture that moves the data
  // directory into a subfolder.
  fs::path folder() const { return data_dir_ / "games" / testing::kGameId; }

  // Waits for the session threads whether or not the launch succeeded, and with EXPECT, so the
  // status still reaches the caller. Without the wait, a test could read the log while the game is
  // still writing it, or count a game that is about to end.
  Status launch() {
    const Status launched = launch_game(engine, *core, testing::kGameId, std::nullopt, refresh);
    EXPECT_TRUE(sessions.wait_until_done());
    return launched;
  }

  // Covers the whole life of the fixture, so the install's operations come before those of the
  // launch. Tests either count from the end or search all the records.
  std::vector<json> operations() const {
    std::vector<json> records;
    for (const testing::RecordedEvent& event : shell->events_named("operation")) {
      records.push_back(json::parse(event.payload));
    }
    return records;
  }

  size_t running_games() {
    return core->running.with([](const auto& running) { return running.size(); });
  }

  // Holds the built jars and the tests' own files apart from the data directory, so they are not
  // mistaken for installed ones.
  testing::TempDir work;
  testing::TempDataDir data;
  fs::path data_dir_;
  testing::FakeServices services;
  testing::GameUniverse universe{services};
  testing::FakeSleeper sleeper;
  platform::SystemClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(10), std::chrono::seconds(20)}};
  platform::PosixProcessSpawner spawner;
  testing::SessionThreads sessions;
  platform::NoGameWindows windows;
  platform::ThreadSleeper session_waits;
  platform::LinuxFileSystem catalog_files;
  const catalog::Catalog catalog{http, clock, catalog_files, data_dir_};
  const skins::Skins skins{http, clock};
  // Answers a fixed 8 << 30, or 8,589,934,592, so the outcome of a crash test does not vary with
  // the machine.
  const crash::Crash crash{[] { return std::optional<uint64_t>(uint64_t{8} << 30); }};
  // The user's home folder lies outside /home, where only the folder given hides its name.
  const Engine engine{http,
                      clock,
                      credentials,
                      spawner,
                      windows,
                      session_waits,
                      catalog,
                      skins,
                      crash,
                      sessions.starter(),
                      diagnostics::HomeFolder("/srv/people/steve")};
  // Shared with the core, which receives it in the constructor body. The test keeps its own
  // pointer to set the hook and to read the events back.
  std::shared_ptr<HookedShell> shell = std::make_shared<HookedShell>();
  std::shared_ptr<model::Core> core;
  size_t baseline_requests = 0;
  // The sign-in's refresh of a Microsoft session, as the launch job passes it.
  SessionRefresh refresh;
};

// Matches a whole line only: the text must follow a line break or open the log, and must end in a
// line break. "HELPER found" is thus not satisfied by a longer line that merely contains it, nor
// by a last line that was cut off.
bool has_line(const std::string& log, const std::string& line) {
  return log.find("\n" + line + "\n") != std::string::npos || log.rfind(line + "\n", 0) == 0;
}

TEST_F(LaunchTest, TheFakeGameRunsWithItsArgumentsNativesAndHelper) {
  Status launched = ok_status();
  {
    // The two variables are set only for the inner block and put back at its end, so they cannot
    // leak into later tests. The status lives outside the block for that reason.
    const testing::ScopedEnvironmentVariable tool_options("JAVA_TOOL_OPTIONS", "-Dinjected=1");
    const testing::ScopedEnvironmentVariable options("_JAVA_OPTIONS", "-Dinjected=2");
    launched = launch();
  }
  ASSERT_TRUE(launched.ok()) << launched.error();

  const std::string log = testing::read_file(folder() / "logs/tolm-latest.log");
  EXPECT_TRUE(has_line(log, "FAKE GAME STARTED")) << log;
  // The player's name is a known secret of the launch, so the log shows it redacted.
  EXPECT_NE(log.find("ARG --username\nARG [REDACTED]\nARG --version\nARG 1.20.1-fake\nARG --accessToken\nARG 0\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(has_line(log, "LIBRARY PATH " + (folder() / "natives").string())) << log;
  EXPECT_TRUE(has_line(log, std::string("NATIVE ") + testing::kFakeGameNative)) << log;
  EXPECT_TRUE(has_line(log, "HELPER found")) << log;
  EXPECT_TRUE(has_line(log, "JAVA_TOOL_OPTIONS unset")) << log;
  // A JVM that reads one of these variables announces it with a line starting "Picked up", so the
  // absence of that text shows Java itself never saw them. The line above shows the same from
  // inside the game, for one variable.
  EXPECT_EQ(log.find("Picked up"), std::string::npos) << "no option variable reached Java: " << log;
  EXPECT_TRUE(has_line(log, "WORKING FOLDER " + folder().string())) << log;
  // Java 17 reads its arguments from a file only the player can read; the command line that
  // every local user sees holds nothing but the file's name.
  EXPECT_TRUE(has_line(log, "ARGFILE rw-------")) << log;
  // The match holds iterators into log and not copies of the text, so log must outlive it
  // unchanged. If no such line exists the match stays empty, which is checked before group 1 is
  // read.
  const std::smatch cmdline = [&] {
    std::smatch match;
    std::regex_search(log, match, std::regex("CMDLINE ([^\n]*)"));
    return match;
  }();
  ASSERT_FALSE(cmdline.empty()) << log;
  EXPECT_EQ(cmdline[1].str().find("--accessToken"), std::string::npos) << cmdline[1];
  // A leading @ tells Java to read further arguments from the named file. The space before it
  // makes sure it begins an argument of its own.
  EXPECT_NE(cmdline[1].str().find(" @" + (folder() / ".tolm-java-arguments").string()), std::string::npos)
      << cmdline[1];
  EXPECT_FALSE(fs::exists(folder() / ".tolm-java-arguments")) << "removed when the session ended";

  const json plan = json::parse(testing::read_file(folder() / "launch-plan.json"));
  EXPECT_EQ(plan["accountType"], "offline");
  EXPECT_EQ(plan["game"], kLaunchVersion);
  EXPECT_EQ(plan["java"], find_verified_runtime(data_dir_, 17)->string());
  const std::vector<std::string> arguments = plan["arguments"];
  // Guards the two indexed reads below, which would otherwise run past the end of a short list.
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "-Xmx256M");
  EXPECT_EQ(arguments[1], "-Xms256M");
  const auto name = std::find(arguments.begin(), arguments.end(), "--username");
  ASSERT_NE(name, arguments.end());
  EXPECT_EQ(*(name + 1), "[REDACTED]");
  // Searches the raw text of the file and not just the one argument, so the name would be found
  // under any key.
  EXPECT_EQ(testing::read_file(folder() / "launch-plan.json").find("Steve"), std::string::npos);

  std::vector<std::string> messages;
  for (const json& record : operations())
    messages.push_back(record["phase"].get<std::string>() + " " + record["message"].get<std::string>());
  ASSERT_GE(messages.size(), 6u);
  // The install left its own records in front, so only the last six belong to this check. With ten
  // messages, for instance, the tail would start at index 4.
  const std::vector<std::string> tail(messages.end() - 6, messages.end());
  EXPECT_EQ(tail[0], "launching Step 1 of 4 \u00b7 Checking account and Java");
  EXPECT_EQ(tail[1], "launching Step 2 of 4 \u00b7 Verifying libraries and client");
  EXPECT_EQ(tail[2], "launching Step 3 of 4 \u00b7 Building launch arguments");
  EXPECT_EQ(tail[3], "launching Step 4 of 4 \u00b7 Starting Minecraft");
  // The clock time differs from run to run, so a pattern stands in for it: 09:41 fits, and
  // regex_match demands that the rest of the message fits too.
  EXPECT_TRUE(
      std::regex_match(tail[4], std::regex("running Playing since [0-2][0-9]:[0-5][0-9] \u00b7 OFFLINE PROFILE")))
      << tail[4];
  EXPECT_EQ(tail[5], "ready Game closed. Ready to play.");
  EXPECT_EQ(running_games(), 0u);
  EXPECT_TRUE(model::find_game(*core, testing::kGameId)->last_played.has_value());
  EXPECT_EQ(services.requests().size(), baseline_requests) << "nothing to repair, nothing fetched";
}

TEST_F(LaunchTest, AMicrosoftAccountPlaysWithTheTokenItsRefreshGives) {
  const model::Account microsoft = testing::signed_in_account();
  // The account is added behind the offline one and then selected, so the launch has to follow the
  // selection and not the position in the list.
  core->state.with([&](model::Data& library) {
    library.accounts.push_back(microsoft);
    library.selected_account = microsoft.id;
  });
  std::vector<std::string> refreshed;
  // Notes each call, so the comparison after the launch proves both that the refresh ran exactly
  // once and that it was given the selected account.
  refresh = [&](const model::Account& account) -> Result<std::string> {
    refreshed.push_back(account.id);
    return std::string("mc-session-token");
  };
  const Status launched = launch();
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_EQ(refreshed, std::vector<std::string>{microsoft.id});
  const std::string log = testing::read_file(folder() / "logs/tolm-latest.log");
  EXPECT_NE(log.find("ARG --accessToken\nARG [REDACTED]\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("mc-session-token"), std::string::npos) << log;

  // The second launch uses the same selected account with a refresh that fails. Its text has to
  // arrive unchanged as the launch's own error, with no game left running.
  refresh = [](const model::Account&) -> Result<std::string> { return fail("Authentication expired. Sign in again."); };
  EXPECT_EQ(launch().error(), "Authentication expired. Sign in again.");
  EXPECT_EQ(running_games(), 0u);
}

TEST_F(LaunchTest, ALinkAtTheGameLogIsReplacedAndWhatItPointsAtLeftAlone) {
  const fs::path victim = work.path() / "victim.txt";
  testing::write_file(victim, "the player's own file");
  const fs::path log = folder() / "logs/tolm-latest.log";
  // No launch has happened yet, so the log folder may not exist. The remove does nothing when
  // there is no log, but clears the name if there is one, since creating a link over an existing
  // file fails.
  fs::create_directories(log.parent_path());
  fs::remove(log);
  fs::create_symlink(victim, log);
  ASSERT_TRUE(launch().ok());
  EXPECT_EQ(testing::read_file(victim), "the player's own file");
  // symlink_status looks at the link itself. Following it would report the victim's regular file
  // and pass even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
  EXPECT_TRUE(has_line(testing::read_file(log), "HELPER found"));
}

TEST_F(LaunchTest, RefusalsBeforeAnyProcessStarts) {
  const struct Case {
    const char* name;
    // Receives the fixture as an argument because the lambdas in the table capture nothing. Each
    // one spoils a single launch, and the loop below undoes it before the next case.
    std::function<void(LaunchTest&)> arrange;
    std::string message;
  } cases[] = {
      {"no account",
       [](LaunchTest& t) { t.core->state.with([](model::Data& library) { library.selected_account.reset(); }); },
       "Choose who's playing. Add or select an account."},
      {"an import being applied",
       [](LaunchTest& t) { testing::write_file(t.folder() / "transaction.json", R"({"state":"applying"})"); },
       "An interrupted import needs recovery. Restore the pre-import backup before playing."},
      // The held-back game answers before what would otherwise answer first.
      {"an import being applied, with no account",
       [](LaunchTest& t) {
         t.core->state.with([](model::Data& library) { library.selected_account.reset(); });
         testing::write_file(t.folder() / "transaction.json", R"({"state":"applying","backup":"20250101-000000-a"})");
       },
       "An interrupted import needs recovery. Restore the pre-import backup before playing."},
      {"a restore being applied, with no account",
       [](LaunchTest& t) {
         t.core->state.with([](model::Data& library) { library.selected_account.reset(); });
         // The "restoring" entry selects the restore message, and its value, 20250101-000000-a, is
         // the backup named there. The one under "backup" is not mentioned to the player.
         testing::write_file(t.folder() / "transaction.json",
                             R"({"state":"applying","backup":"20250102-000000-b","restoring":"20250101-000000-a"})");
       },
       "A restore was interrupted. Restore backup 20250101-000000-a again before playing."},
      {"a restore being applied, with no receipt",
       [](LaunchTest& t) {
         fs::remove(t.folder() / "install.json");
         testing::write_file(t.folder() / "transaction.json",
                             R"({"state":"applying","backup":"20250102-000000-b","restoring":"20250101-000000-a"})");
       },
       "A restore was interrupted. Restore backup 20250101-000000-a again before playing."},
      {"a missing receipt", [](LaunchTest& t) { fs::remove(t.folder() / "install.json"); },
       "Installation receipt is missing. Reinstall to repair."},
      {"an invalid receipt", [](LaunchTest& t) { testing::write_file(t.folder() / "install.json", "{}"); },
       "Installation receipt is invalid."},
      {"a Java that may not run",
       [](LaunchTest& t) { fs::permissions(*find_verified_runtime(t.data_dir_, 17), fs::perms::owner_read); },
       "Minecraft could not start: Permission denied"},
  };
  // The receipt and the path of Java are read before the first case runs, because the cases
  // delete, overwrite or lock those very files.
  const std::string receipt = testing::read_file(folder() / "install.json");
  const fs::path java = *find_verified_runtime(data_dir_, 17);
  for (const Case& c : cases) {
    c.arrange(*this);
    EXPECT_EQ(launch().error(), c.message) << c.name;
    EXPECT_EQ(running_games(), 0u) << c.name;
    // Put the game back as it was.
    core->state.with([](model::Data& library) { library.selected_account = library.accounts.at(0).id; });
    fs::remove(folder() / "transaction.json");
    testing::write_file(folder() / "install.json", receipt);
    // Replaces the whole mode with 0755. The last case leaves 0400, which would keep the launches
    // after the loop from starting Java.
    fs::permissions(java, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  // The log is opened just before the start, so only the Java that may not run left one, empty.
  EXPECT_EQ(testing::read_file(folder() / "logs/tolm-latest.log"), "") << "no game was started";
  // Even a start that failed at the process itself leaves no argument file behind.
  EXPECT_FALSE(fs::exists(folder() / ".tolm-java-arguments"));
  // A completed import, or a transaction file that is not JSON, does not stand in the way.
  testing::write_file(folder() / "transaction.json", R"({"state":"complete"})");
  EXPECT_TRUE(launch().ok());
  testing::write_file(folder() / "transaction.json", "not json");
  EXPECT_TRUE(launch().ok());
}

TEST_F(LaunchTest, ADamagedFileIsRepairedWithOneDownload) {
  const Plan plan = load_receipt(folder()).value();
  const auto helper = std::find_if(plan.artifacts.begin(), plan.artifacts.end(),
                                   [](const Artifact& a) { return a.path.find("helper") != std::string::npos; });
  ASSERT_NE(helper, plan.artifacts.end());
  testing::write_file(data_dir_ / helper->path, "damaged");
  const Status launched = launch();
  ASSERT_TRUE(launched.ok()) << launched.error();
  std::vector<std::string> gets;
  // Starts at the first request after the install, so the list holds only what the repair asked
  // for.
  for (size_t i = baseline_requests; i < services.requests().size(); ++i) {
    gets.push_back(services.requests()[i].method + " " + services.requests()[i].path);
  }
  // The cache path mirrors the path on the library server: "cache/libraries/a/b.jar" is fetched as
  // "GET /a/b.jar". Comparing the whole list also rules out a second download or a request for
  // some other file.
  EXPECT_EQ(gets, std::vector<std::string>{"GET /" + helper->path.substr(std::string("cache/libraries/").size())});
  bool repaired = false;
  for (const json& record : operations()) {
    repaired |= record["message"] == "Repairing required file 1 of 1 \u00b7 verified download";
  }
  EXPECT_TRUE(repaired);
  EXPECT_TRUE(has_line(testing::read_file(folder() / "logs/tolm-latest.log"), "HELPER found"));
}

// The files are checked again after a repair: one that changed meanwhile (here an asset object
// that grows while the damaged library is fetched) fails the launch with the check's text and
// the hint, and no game starts.
TEST_F(LaunchTest, AFileWhoseSizeNoLongerMatchesAfterARepairFailsWithTheHint) {
  const Plan plan = load_receipt(folder()).value();
  // Gives the first artifact whose path contains the text, or the end iterator, which both callers
  // check before using it.
  const auto find = [&](const char* part) {
    return std::find_if(plan.artifacts.begin(), plan.artifacts.end(),
                        [&](const Artifact& a) { return a.path.find(part) != std::string::npos; });
  };
  const auto helper = find("helper");
  const auto asset = find("cache/assets/objects/");
  ASSERT_NE(helper, plan.artifacts.end());
  ASSERT_NE(asset, plan.artifacts.end());
  testing::write_file(data_dir_ / helper->path, "damaged");
  const fs::path grown = data_dir_ / asset->path;
  // The event is sent before the download, and the asset grows by one byte before emit returns.
  // The asset therefore had its right size when damage was first looked for and has the wrong one
  // when the files are checked again. A payload without a message reads as empty and is passed
  // over.
  shell->hook = [&](const nlohmann::ordered_json& payload) {
    if (payload.value("message", "") == "Repairing required file 1 of 1 \u00b7 verified download") {
      testing::write_file(grown, testing::read_file(grown) + "+");
    }
  };
  EXPECT_EQ(launch().error(), "TOLM-INS-INCOMPLETE: " + asset->path + ". Use Verify / reinstall to repair.");
  EXPECT_EQ(running_games(), 0u);
  EXPECT_FALSE(fs::exists(folder() / "logs/tolm-latest.log")) << "no game was started";
}

// A jar of its receipt size whose directory is gone passes the file checks; Java would fail on
// it mid-start, so the class-path check runs before every start, with nothing to repair too.
TEST_F(LaunchTest, AClassPathJarWithoutItsDirectoryStopsTheLaunch) {
  const Plan plan = load_receipt(folder()).value();
  ASSERT_FALSE(plan.classpath.empty());
  const std::string& entry = plan.classpath.front();
  const fs::path jar = data_dir_ / entry;
  // The size is read before the file is overwritten, so the zero bytes have exactly the length the
  // receipt expects. A zip keeps its directory near its end, and here nothing of it remains.
  testing::write_file(jar, std::string(fs::file_size(jar), '\0'));
  EXPECT_EQ(launch().error(), "TOLM-INS-JAR: " + entry);
  EXPECT_EQ(running_games(), 0u);
  EXPECT_FALSE(fs::exists(folder() / "logs/tolm-latest.log")) << "no game was started";
  EXPECT_EQ(services.requests().size(), baseline_requests) << "nothing the size check could repair";
}

TEST_F(LaunchTest, AMissingNativesFolderIsUnpackedAgain) {
  fs::remove_all(folder() / "natives");
  const Status launched = launch();
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_TRUE(fs::is_directory(folder() / "natives"));
  EXPECT_TRUE(has_line(testing::read_file(folder() / "logs/tolm-latest.log"),
                       std::string("NATIVE ") + testing::kFakeGameNative));
  // An unchanged count shows that the natives came from jars already in the cache.
  EXPECT_EQ(services.requests().size(), baseline_requests) << "unpacked from the verified cache";
}

// The launch plan is redacted value by value: a player named like one of its keys leaves the
// file's shape alone, and the name is hidden where it stands as a word in the values, not inside
// a longer one.
TEST_F(LaunchTest, APlayerNamedJavaKeepsThePlansKeys) {
  const Result<model::Account> player = accounts::create_offline_account(*core, "java");
  ASSERT_TRUE(player.ok()) << player.error();
  // Selected explicitly, so the test does not rest on what creating a second account does to the
  // selection.
  core->state.with([&](model::Data& library) { library.selected_account = player->id; });
  const Status launched = launch();
  ASSERT_TRUE(launched.ok()) << launched.error();

  const json plan = json::parse(testing::read_file(folder() / "launch-plan.json"));
  // This json type keeps its keys sorted, so the expected list is alphabetical whatever order the
  // file was written in. Had the name been replaced in the raw text, the key "java" would be
  // missing here.
  EXPECT_EQ(std::vector<std::string>({"accountType", "arguments", "game", "java"}), [&] {
    std::vector<std::string> keys;
    for (const auto& [key, value] : plan.items()) keys.push_back(key);
    return keys;
  }()) << plan.dump();
  const std::vector<std::string> arguments = plan.value("arguments", std::vector<std::string>{});
  // In "-Djava" the name is part of a longer word, since a letter stands right before it, so this
  // argument must come through untouched. The value after --username is the whole word and is
  // hidden.
  EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-Djava.library.path=" + (folder() / "natives").string()),
            arguments.end());
  const auto name = std::find(arguments.begin(), arguments.end(), "--username");
  ASSERT_NE(name, arguments.end());
  EXPECT_EQ(*(name + 1), "[REDACTED]");
  const std::string log = testing::read_file(folder() / "logs/tolm-latest.log");
  EXPECT_NE(log.find("ARG --username\nARG [REDACTED]\n"), std::string::npos) << log;
  EXPECT_TRUE(has_line(log, "LIBRARY PATH " + (folder() / "natives").string())) << log;
}

// A game that crashes: its output names the player, its UUID and the home folder, and its crash
// report says what went wrong. The session stores the finding, sends it to the page and fails
// with its title and summary; the log keeps none of the player's traces.
TEST_F(LaunchTest, ACrashedSessionIsExplainedByItsCrashReport) {
  const fs::path printed = work / "game-output.txt";
  // The three lines carry the name itself, a home folder under /home and the home folder given to
  // the engine, so each kind of redaction has a line of its own.
  testing::write_file(printed,
                      "[12:00:00] [Render thread/INFO]: Setting user: Steve\n"
                      "[12:00:01] [main/INFO]: Loading config from /home/steve/.minecraft/config\n"
                      "[12:00:02] [main/INFO]: Reading saves from /srv/people/steve/saves\n");
  const fs::path report = work / "crash-report.txt";
  testing::write_file(report,
                      "---- Minecraft Crash Report ----\n"
                      "net.fabricmc.loader.impl.FormattedException: Incompatible mods found!\n"
                      "\t - Mod 'Sodium Extra' (sodium-extra) 0.5.1 requires any version of fabric-api, which is "
                      "missing!\n");
  // The mod's metadata gives the same id and name as the crash report, so the finding is made with
  // the mod actually in the game's folder.
  testing::write_zip(folder() / "mods" / "sodium-extra-0.5.1.jar",
                     {{.name = "fabric.mod.json", .data = R"({"id":"sodium-extra","name":"Sodium Extra"})"}});
  // The fake game takes its orders from these system properties: the exit code, the text to print
  // and the crash report to leave.
  core->state.with([&](model::Data& library) {
    library.games[0].jvm_args = {"-Dtolm.exit=1", "-Dtolm.print=" + printed.string(),
                                 "-Dtolm.crashReport=" + report.string()};
  });
  const Status launched = launch();
  // The launch itself succeeds, because the game did start. The crash shows only in what the
  // session records afterwards.
  ASSERT_TRUE(launched.ok()) << launched.error();

  const std::string golden = testing::read_file(fs::path(TOLM_ENGINE_GOLDEN) / "mod-missing-crash.json");
  EXPECT_EQ(testing::read_file(folder() / "logs" / "tolm-crash.json"), golden);
  const std::vector<testing::RecordedEvent> diagnoses = shell->events_named("crash-diagnosis");
  ASSERT_EQ(diagnoses.size(), 1u);
  EXPECT_EQ(diagnoses[0].value, (nlohmann::ordered_json{{"diagnosis", nlohmann::ordered_json::parse(golden)},
                                                        {"gameId", testing::kGameId}}));
  const std::vector<json> records = operations();
  ASSERT_FALSE(records.empty());
  // The last record of the session is the failure, in the place where a clean exit leaves "ready".
  EXPECT_EQ(records.back()["phase"], "failed");
  EXPECT_EQ(records.back()["message"],
            "A required mod is missing. Sodium Extra needs Fabric API, which isn't installed in this game. Add Fabric "
            "API, or disable Sodium Extra.");

  const std::string log = testing::read_file(folder() / "logs/tolm-latest.log");
  const std::string uuid = core->state.with([](const model::Data& library) { return library.accounts[0].uuid; });
  EXPECT_TRUE(has_line(log, "[12:00:00] [Render thread/INFO]: Setting user: [REDACTED]")) << log;
  EXPECT_TRUE(has_line(log, "[12:00:01] [main/INFO]: Loading config from /home/[USER]/.minecraft/config")) << log;
  EXPECT_TRUE(has_line(log, "[12:00:02] [main/INFO]: Reading saves from /srv/people/[USER]/saves")) << log;
  EXPECT_NE(log.find("ARG --uuid\nARG [REDACTED]\n"), std::string::npos) << log;
  // The search is case-sensitive and covers the whole log, argument lines included. "Steve" would
  // not find the lower-case folders, so those are listed separately.
  for (const std::string& trace :
       {std::string("Steve"), std::string("/home/steve"), std::string("people/steve"), uuid}) {
    EXPECT_EQ(log.find(trace), std::string::npos) << trace << " in " << log;
  }
}

TEST_F(LaunchTest, ACancelWhileTheArgumentsAreBuiltStartsNoProcess) {
  // Sets the flag from inside the launch, at the event that opens step 3, so the cancel falls
  // after the checks and before a process exists.
  shell->hook = [this](const nlohmann::ordered_json& payload) {
    if (payload.value("message", "") == "Step 3 of 4 \u00b7 Building launch arguments") core->cancel = true;
  };
  EXPECT_EQ(launch().error(), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(running_games(), 0u);
  EXPECT_TRUE(fs::exists(folder() / "launch-plan.json")) << "written before the cancel was read";
  EXPECT_FALSE(fs::exists(folder() / "logs/tolm-latest.log"));
}

// A data directory whose path holds ':' would split the class path.
class ColonDataDirectoryTest : public LaunchTest {
 protected:
  // Only the subfolder differs from the base fixture. SetUp still installs the game and adds the
  // account below "disk:1", so the refusal comes from the launch and not from the install.
  ColonDataDirectoryTest() : LaunchTest("disk:1") {}
};

TEST_F(ColonDataDirectoryTest, TheLaunchNamesTheFolder) {
  // The message has to name the full data directory, not just the part with the colon, so that the
  // player knows which folder to move.
  EXPECT_EQ(launch().error(), "Minecraft cannot start from " + data_dir_.string() +
                                  ": Java cannot load classes from a folder whose path holds ':'. Move it to a path "
                                  "without ':'.");
  EXPECT_EQ(running_games(), 0u);
}

}  // namespace
}  // namespace tolm::engine
