// The evidence of a failed session: the log's tail, the crash report the session wrote (by the
// listing's times against the session's start), the mods and the memory, and the redaction of
// the finding's evidence lines.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/uuid.h"
#include "crash/crash.h"
#include "model/records.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::crash {
namespace {
namespace fs = std::filesystem;
using std::chrono::nanoseconds;
using std::chrono::system_clock;

constexpr uint64_t kGiB = uint64_t{1} << 30;
// The dashed form of the first account's UUID. The redaction test also writes the same digits
// without dashes.
constexpr const char* kUuid = "069a79f4-44e9-4726-a5be-fca90e38aaf5";

// Holds a temporary data folder with one known game and two offline accounts. A test writes logs,
// reports or mods under folder(), may change the fields of crash, and then calls collect, which
// passes crash as it stands at that moment.
class EvidenceTest : public ::testing::Test {
 protected:
  EvidenceTest() {
    model::Game game = testing::sample_game();
    // In MB; the out-of-memory test expects its suggestion to rise from this value to 6144.
    game.memory = 4096;
    core = testing::core_with_games(data.path(), {game});
    core->state.with([](model::Data& library) {
      // Notch is to be hidden in evidence, while Al is to stay readable. The UUID "x" must not be
      // replaced either, or the word "Exception" in a log line would be damaged.
      for (const auto& [name, uuid] : {std::pair{"Notch", kUuid}, std::pair{"Al", "x"}}) {
        model::Account account;
        account.id = new_uuid_v4();
        account.name = name;
        account.kind = "offline";
        account.uuid = uuid;
        library.accounts.push_back(account);
      }
    });
  }

  fs::path folder() const { return data / "games" / testing::kGameId; }

  // A crash report last written at `written`.
  void report(const std::string& name, const std::string& text, fs::file_time_type written) {
    testing::write_file(folder() / "crash-reports" / name, text);
    // Set after the write, because writing the file stamps it with the current time.
    fs::last_write_time(folder() / "crash-reports" / name, written);
  }

  std::optional<CrashFinding> collect(system_clock::time_point start) {
    return collect_crash_evidence(crash, *core, testing::kGameId, start);
  }

  // Declared before core, so the constructor can use its path and the folder outlives the
  // fixture's hold on the core.
  testing::TempDataDir data;
  std::shared_ptr<model::Core> core;
  Crash crash{[] { return std::optional<uint64_t>(8 * kGiB); }};
};

TEST_F(EvidenceTest, TheReportOfThisSessionIsChosenByItsTime) {
  // Both start values name one instant in two clocks, so the reports can be placed a nanosecond
  // either side of it.
  const fs::file_time_type start_file = fs::file_time_type::clock::now();
  const system_clock::time_point start = fs::file_time_type::clock::to_sys(start_file);
  testing::write_file(folder() / "logs" / "tolm-latest.log", "[main/INFO]: Loading\n");
  // One nanosecond too old to belong to the session.
  report("earlier.txt", "Unrecognized VM option 'Earlier'\n", start_file - nanoseconds(1));
  // The newest report throughout, yet never the expected one: the upper-case extension keeps it
  // out.
  report("upper.TXT", "Unrecognized VM option 'Upper'\n", start_file + std::chrono::seconds(5));
  // Written at the very instant of the start, which still counts as this session.
  report("exactly.txt", "Unrecognized VM option 'Exactly'\n", start_file);
  std::optional<CrashFinding> found = collect(start);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->evidence, std::vector<std::string>{"Unrecognized VM option 'Exactly'"});

  // Of two reports that qualify, the newer wins, even by one nanosecond.
  report("later.txt", "Unrecognized VM option 'Later'\n", start_file + nanoseconds(1));
  found = collect(start);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->evidence, std::vector<std::string>{"Unrecognized VM option 'Later'"});

  // A session that started after every report: only the log is read.
  EXPECT_EQ(collect(start + std::chrono::seconds(10)), std::nullopt);
}

TEST_F(EvidenceTest, OnlyTheLogsLast4MiBAreRead) {
  std::string log = "Unrecognized VM option 'Early'\n";
  // Pads the first line to just under 10 MiB, so it lies about 6 MiB before the tail. Were it
  // read, its VM option could give a finding of its own.
  log += std::string(10 * 1'048'576 - log.size() - 64, 'x') + "\n";
  log += "java.lang.OutOfMemoryError: Java heap space\n";
  testing::write_file(folder() / "logs" / "tolm-latest.log", log);
  const std::optional<CrashFinding> found = collect(system_clock::now());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, "TOLM-CRASH-OUT-OF-MEMORY");
  // The game's 4 GB on a machine of 8 GiB.
  EXPECT_EQ(found->actions,
            (std::vector<FindingAction>{{.kind = "memory", .label = "Use 6 GB and play", .value = 6144}}));

  // A machine that does not tell its memory has none to give.
  crash.total_memory = [] { return std::nullopt; };
  // With the total unknown, no larger amount can be worked out, so the first action leads to the
  // settings instead.
  EXPECT_EQ(collect(system_clock::now())->actions[0].kind, "settings");
}

TEST_F(EvidenceTest, ATailCutInsideACharacterStartsWithAReplacement) {
  const fs::path path = data / "tail.log";
  // The file has 2 + 2 + 4,194,303 = 4,194,307 bytes. Its last 4,194,304 start at offset 3, the
  // second byte of é, which is no valid character alone.
  testing::write_file(path, "ab\xc3\xa9" + std::string(4'194'303, 'z'));
  const std::string tail = read_log_tail(path);
  EXPECT_EQ(tail.substr(0, 4), "\xef\xbf\xbdz") << "the cut é shows as U+FFFD";
  // The one stray byte became the three bytes of U+FFFD, so the result is two bytes longer than 4
  // MiB.
  EXPECT_EQ(tail.size(), 3 + 4'194'303u);
  EXPECT_EQ(read_log_tail(data / "missing.log"), "");
  EXPECT_EQ(read_log_tail(data.path()), "") << "a folder";
}

TEST_F(EvidenceTest, NamesAndUuidsAreHiddenInTheEvidence) {
  // The UUID appears without and with dashes, and both must go. The user in the home path gets its
  // own marker, [USER].
  testing::write_file(folder() / "logs" / "tolm-latest.log",
                      "Exception in thread \"Notch Al 069a79f444e94726a5befca90e38aaf5 " + std::string(kUuid) +
                          " /home/notch\" java.lang.OutOfMemoryError: Java heap space\n");
  const std::optional<CrashFinding> found = collect(system_clock::now());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->evidence,
            std::vector<std::string>{
                "Exception in thread \"[REDACTED] Al [REDACTED] [REDACTED] /home/[USER]\" java.lang.OutOfMemoryError: "
                "Java heap space"});
}

TEST_F(EvidenceTest, TheHomeFolderItIsGivenIsHiddenInTheEvidence) {
  testing::write_file(folder() / "logs" / "tolm-latest.log",
                      "Exception in thread \"main\" /data/users/notch/.minecraft java.lang.OutOfMemoryError: Java heap "
                      "space\n");
  // A home outside /home has to be given. Only its last part is replaced, so /data/users/ stays
  // readable.
  crash.home_folder = diagnostics::HomeFolder("/data/users/notch");
  const std::optional<CrashFinding> found = collect(system_clock::now());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->evidence, std::vector<std::string>{"Exception in thread \"main\" /data/users/[USER]/.minecraft "
                                                      "java.lang.OutOfMemoryError: Java heap space"});
}

TEST_F(EvidenceTest, TheModsFolderIsScanned) {
  // The jar's name says nothing of OptiFine; the class path inside is what identifies it.
  testing::write_zip(folder() / "mods" / "of.jar", {{.name = "optifine/Config.class", .data = "x"}});
  testing::write_zip(folder() / "mods" / "sodium.jar",
                     {{.name = "fabric.mod.json", .data = R"({"id":"sodium","name":"Sodium"})"}});
  const std::optional<CrashFinding> found = collect(system_clock::now());
  ASSERT_TRUE(found) << "no log, no report: the mods alone";
  EXPECT_EQ(found->code, "TOLM-CRASH-RENDERER-CONFLICT");
  EXPECT_EQ(found->evidence, std::vector<std::string>{"mods/of.jar and mods/sodium.jar are both enabled in mods/"});
}

TEST_F(EvidenceTest, AnUnknownGameHasNoFinding) {
  // This log is enough for a finding, as the last check confirms, so the two empty results come
  // from the game id alone: one not in the library, one malformed.
  testing::write_file(folder() / "logs" / "tolm-latest.log", "java.lang.OutOfMemoryError\n");
  EXPECT_EQ(collect_crash_evidence(crash, *core, testing::kOtherGameId, system_clock::now()), std::nullopt);
  EXPECT_EQ(collect_crash_evidence(crash, *core, "not a uuid", system_clock::now()), std::nullopt);
  EXPECT_TRUE(collect_crash_evidence(crash, *core, testing::kGameId, system_clock::now()));
}

}  // namespace
}  // namespace tolm::crash
