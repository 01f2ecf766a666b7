// The support report built from test-made libraries: its files, summary lines and system record,
// the report id, the limits on copied texts, redaction of names, and the Java major.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "engine/receipt.h"
#include "model/library.h"
#include "platform/system_info.h"
#include "support/fake_clock.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::diagnostics {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;

// The ULL suffix makes the shift 64 bits wide; 16 << 30 does not fit in an int.
constexpr uint64_t kMemory = 16ULL << 30;  // 16384 MiB
constexpr const char* kOs = "Debian GNU/Linux 12 (bookworm)";
// Written with dashes here, while the launch plan in DescribesTheChosenGameAndItsFiles holds the
// same digits without them, so hiding it there has to work for the undashed form too.
constexpr const char* kAccountUuid = "6a085b2c-19fb-4986-b453-231aa942bbec";

model::Account account(std::string id, std::string name, std::string kind, std::string uuid) {
  model::Account a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.kind = std::move(kind);
  a.uuid = std::move(uuid);
  return a;
}

// Splits at each line feed and keeps what follows the last one, so "a\nb" gives two lines, "a\n"
// gives "a" and an empty line, and an empty text gives one empty line. A stray line feed at the
// end of a summary therefore shows up as an extra entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// A json object keeps its keys sorted, so the names come back in byte order whatever order the
// report added them in; the expected lists must be sorted too, with latest.log before
// launch-plan.json.
std::vector<std::string> file_names(const json& report) {
  std::vector<std::string> names;
  for (const auto& [name, text] : report.at("files").items()) names.push_back(name);
  return names;
}

// Each test gets a fresh data directory and an empty library, then calls make_core again if it
// needs games or accounts. The callbacks in diagnostics capture this and read os_name,
// managed_java and system_java when they are called, so a test can change those fields between two
// reports without building anything anew.
class SupportReportTest : public ::testing::Test {
 protected:
  void SetUp() override { make_core({}); }

  // Replaces the whole core but keeps the data directory, so files written earlier in a test
  // remain. Accounts are set through state.with, after the core has been made with its games.
  void make_core(std::vector<model::Game> games, std::vector<model::Account> accounts = {}) {
    core = testing::core_with_games(data.path(), std::move(games));
    core->state.with([&](model::Data& d) { d.accounts = std::move(accounts); });
  }

  // A failed build is recorded and an empty object returned. EXPECT is used because ASSERT returns
  // without a value and so cannot stand in a function that returns json.
  json report(const json& form = json::object()) {
    Result<json> built = build_report(diagnostics, *core, form);
    EXPECT_TRUE(built.ok()) << built.error();
    return built.ok() ? *built : json::object();
  }

  // The files are texts inside the report, so their JSON has to be parsed a second time. The const
  // operator[] requires the key to exist: call this only on a report that has system.json, not on
  // one built with "system" set to false.
  static json system_of(const json& report) { return json::parse(report["files"]["system.json"].get<std::string>()); }
  static json record_of(const json& report) { return json::parse(report["files"]["report.json"].get<std::string>()); }

  fs::path game_folder() const { return data.path() / "games" / kGameId; }

  testing::TempDataDir data;
  testing::FakeClock clock;
  // Both start empty, meaning that no Java is found, which is why the runtime lines read "Managed
  // on launch" unless a test sets one of them.
  std::optional<fs::path> managed_java;
  std::optional<fs::path> system_java;
  std::optional<std::string> os_name = kOs;
  // Fixed answers make the reports repeatable: 5 << 20 bytes of free space become "freeDisk": 5,
  // and kMemory becomes "ramMB": 16384. Only receipt_java is the engine's own function, so
  // receipts are really read from the game's folder.
  Diagnostics diagnostics{.clock = clock,
                          .build_config = [] { return json::object(); },
                          .total_memory = [] { return std::optional<uint64_t>(kMemory); },
                          .free_space = [](const fs::path&) { return uint64_t{5} << 20; },
                          .os_name = [this] { return os_name; },
                          .find_verified_runtime = [this](const fs::path&, uint64_t) { return managed_java; },
                          .find_system_java = [this] { return system_java; },
                          .receipt_java = engine::receipt_java};
  std::shared_ptr<model::Core> core;
};

TEST_F(SupportReportTest, EmptyLibraryGivesTheTenLinesAndThreeFiles) {
  const json built = report();
  // The form gives no id, so one is generated that differs from run to run; it is taken from the
  // report and put into the expected texts.
  const std::string id = built["id"];
  EXPECT_EQ(file_names(built), (std::vector<std::string>{"report.json", "summary.md", "system.json"}));
  EXPECT_EQ(built["summary"], built["files"]["summary.md"]);
  // The default steps contain a line feed, so the summary's ten entries come out as eleven lines
  // here.
  EXPECT_EQ(lines_of(built["summary"]),
            (std::vector<std::string>{
                "**TOLM report** " + id,
                "**Type:** ",
                "**TOLM:** 1.9.0 \u00B7 Debian GNU/Linux 12 (bookworm) x64 \u00B7 16384 MB RAM",
                "**Game:** None created yet \u00B7 Vanilla",
                "**Runtime:** Java Managed on launch (Eclipse Temurin JRE) \u00B7 16384 MB RAM",
                "**Account type:** offline",
                "**Happened:** TOLM opened. No game instance created yet.",
                "**Expected:** Create and play Minecraft without issues.",
                "**Steps:** 1. Open TOLM Launcher.",
                "2. Click Install to create a game.",
                "**Diagnostics:** Save the ZIP and attach it manually.",
            }));
  // Compared as text rather than parsed, because parsing would hide a change in the indent of two
  // spaces or in the order of the keys.
  EXPECT_EQ(built["files"]["system.json"],
            "{\n  \"accountType\": \"offline\",\n  \"architecture\": \"x64\",\n  \"freeDisk\": 5,\n  \"game\": {\n"
            "    \"loader\": \"Vanilla\",\n    \"status\": \"none_created\"\n  },\n  \"id\": \"" +
                id +
                "\",\n  \"java\": \"Managed on launch (Eclipse Temurin JRE)\",\n  \"os\": \"Debian GNU/Linux 12 "
                "(bookworm)\",\n  \"ramMB\": 16384,\n  \"schema\": 1,\n  \"tolm\": \"1.9.0\"\n}");
  EXPECT_EQ(record_of(built), (json{{"accountType", "offline"},
                                    {"expected", "Create and play Minecraft without issues."},
                                    {"happened", "TOLM opened. No game instance created yet."},
                                    {"id", id},
                                    {"schema", 1},
                                    {"steps", "1. Open TOLM Launcher.\n2. Click Install to create a game."},
                                    {"tolm", "1.9.0"},
                                    {"type", ""}}));
  // Parsing ignores white space at the end, so this separately checks that no line feed follows
  // the closing brace.
  EXPECT_EQ(built["files"]["report.json"].get<std::string>().back(), '}');
}

TEST_F(SupportReportTest, ATargetBeingConfiguredStandsInForTheGame) {
  // A target counts only with a version that is not empty: the last case names fabric but is still
  // reported as no game at all. A memory of 4096 is shown as given, while 0 or a missing value
  // falls back to the machine's 16384 MB, marked "RAM".
  const struct Case {
    json form;
    const char* game_line;
    const char* runtime_line;
    json game;
    const char* java;
  } cases[] = {
      {{{"version", "1.20.1"}, {"memory", 4096}},
       "**Game:** 1.20.1 \u00B7 Vanilla",
       "**Runtime:** Java 17 (Managed on launch) \u00B7 4096 MB",
       {{"loader", "Vanilla"}, {"name", "1.20.1"}, {"status", "configured"}, {"version", "1.20.1"}},
       "Java 17 (Managed)"},
      // The page's vanilla target sends an empty loader, which stands as it is.
      {{{"version", "1.21.4"}, {"loader", ""}, {"memory", 0}},
       "**Game:** 1.21.4 \u00B7 ",
       "**Runtime:** Java 21 (Managed on launch) \u00B7 16384 MB RAM",
       {{"loader", ""}, {"name", "1.21.4"}, {"status", "configured"}, {"version", "1.21.4"}},
       "Java 21 (Managed)"},
      {{{"version", ""}, {"loader", "fabric"}},
       "**Game:** None created yet \u00B7 Vanilla",
       "**Runtime:** Java Managed on launch (Eclipse Temurin JRE) \u00B7 16384 MB RAM",
       {{"loader", "Vanilla"}, {"status", "none_created"}},
       "Managed on launch (Eclipse Temurin JRE)"},
  };
  for (const Case& c : cases) {
    const json built = report(c.form);
    const std::vector<std::string> lines = lines_of(built["summary"]);
    // Stops the test before lines[3] and lines[4] could be read past the end of a short summary.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], c.game_line) << c.form;
    EXPECT_EQ(lines[4], c.runtime_line) << c.form;
    EXPECT_EQ(system_of(built)["game"], c.game) << c.form;
    EXPECT_EQ(system_of(built)["java"], c.java) << c.form;
  }
}

// A given id must match as a whole. The four refused ones have small letters, one character too
// many at the end, one too many at the front, and the right length but the second dash one place
// too early.
TEST_F(SupportReportTest, KeepsOnlyAWellFormedId) {
  EXPECT_EQ(report({{"id", "TOLM-AB12-C3"}})["id"], "TOLM-AB12-C3");
  for (const char* given : {"TOLM-ab12-c3", "TOLM-AB12-C3X", "XTOLM-AB12-C3", "TOLM-AB1-C34"}) {
    const std::string id = report({{"id", given}})["id"];
    EXPECT_NE(id, given);
    // "TOLM-" takes 5 characters, then come 4 digits, a dash at index 9 and 2 more digits: 5 + 4 +
    // 1 + 2 = 12.
    ASSERT_EQ(id.size(), 12u) << id;
    EXPECT_TRUE(id.starts_with("TOLM-") && id[9] == '-') << id;
    // isxdigit accepts small letters as well, so islower is needed to insist on capitals.
    for (const size_t i : {5, 6, 7, 8, 10, 11}) EXPECT_TRUE(std::isxdigit(id[i]) && !std::islower(id[i])) << id;
  }
  // Two reports built from the same form must not share an id; the six hex digits leave 16,777,216
  // possible values.
  EXPECT_NE(report()["id"], report()["id"]);
}

TEST_F(SupportReportTest, DescribesTheChosenGameAndItsFiles) {
  model::Game game = testing::sample_game();
  game.version = "1.20.1";
  game.loader = "fabric:0.15.11";
  make_core({game}, {account("a1", "Steve", "microsoft", kAccountUuid)});
  testing::write_file(game_folder() / "logs" / "tolm-latest.log", "Setting user: Steve\n");
  testing::write_file(game_folder() / "launch-plan.json", "{\"uuid\": \"6a085b2c19fb4986b453231aa942bbec\"}");
  // No gameId is sent, so the library's only game is described. The text is trimmed of spaces,
  // tabs and line feeds at both ends, and the account's name is hidden even in what the user
  // typed.
  const json built = report({{"happened", "  \n Steve's game froze \t"}, {"type", "Crash"}});
  EXPECT_EQ(file_names(built),
            (std::vector<std::string>{"latest.log", "launch-plan.json", "report.json", "summary.md", "system.json"}));
  // The file is tolm-latest.log on disk but latest.log in the report.
  EXPECT_EQ(built["files"]["latest.log"], "Setting user: [REDACTED]\n");
  EXPECT_EQ(built["files"]["launch-plan.json"], "{\"uuid\": \"[REDACTED]\"}");
  const std::vector<std::string> lines = lines_of(built["summary"]);
  EXPECT_EQ(lines[1], "**Type:** Crash");
  EXPECT_EQ(lines[3], "**Game:** 1.20.1 \u00B7 fabric:0.15.11");
  EXPECT_EQ(lines[4], "**Runtime:** Java 17 (Managed on launch) \u00B7 4096 MB");
  EXPECT_EQ(lines[5], "**Account type:** microsoft");
  EXPECT_EQ(lines[6], "**Happened:** [REDACTED]'s game froze");
  EXPECT_EQ(lines[7], "**Expected:** Minecraft 1.20.1 (fabric:0.15.11) should launch and run normally.");
  EXPECT_EQ(lines[8], "**Steps:** 1. Select Survival.");
  EXPECT_EQ(system_of(built)["game"],
            (json{{"loader", "fabric:0.15.11"}, {"memory", 4096}, {"name", "Survival"}, {"version", "1.20.1"}}));

  // The player's name stays when asked for; the UUID still goes by the patterns only.
  const json named = report({{"includeName", true}, {"happened", "Steve's game froze"}});
  EXPECT_EQ(named["files"]["latest.log"], "Setting user: Steve\n");
  EXPECT_EQ(record_of(named)["happened"], "Steve's game froze");
  // Only the boolean true keeps the name; a "yes" is ignored and the name stays hidden, so a
  // malformed form reveals less, not more.
  EXPECT_EQ(record_of(report({{"includeName", "yes"}, {"happened", "Steve"}}))["happened"], "[REDACTED]");

  // Only false leaves a file out.
  EXPECT_EQ(file_names(report({{"log", "no"}, {"launchPlan", 0}, {"system", nullptr}})).size(), 5u);
  EXPECT_EQ(file_names(report({{"log", false}, {"launchPlan", false}, {"system", false}})),
            (std::vector<std::string>{"report.json", "summary.md"}));
}

// A plan as the program writes it puts each argument on a line of its own, and a game may print its
// arguments the same way; a token the report does not know is still hidden after its argument.
TEST_F(SupportReportTest, ATokenOnTheLineAfterItsArgumentIsHidden) {
  make_core({testing::sample_game()});
  const std::string plan = "launch-plan.json", log = "logs/tolm-latest.log";
  // The library has no accounts here, so nothing but the place after --accessToken can give
  // oldTok3n away. Line breaks, quotes, commas and indents around it must survive, and so must the
  // --userType that follows, which shows that the hiding ends with the token.
  const struct {
    std::string file;   // in the game's folder
    std::string entry;  // in the report
    std::string text;
    std::string shown;
  } cases[] = {
      {plan, "launch-plan.json",
       "{\n  \"arguments\": [\n    \"--accessToken\",\n    \"oldTok3n\",\n    \"--userType\"\n  ]\n}",
       "{\n  \"arguments\": [\n    \"--accessToken\",\n    \"[REDACTED]\",\n    \"--userType\"\n  ]\n}"},
      {plan, "launch-plan.json", "[\"--accessToken\",\r\n\"oldTok3n\"]", "[\"--accessToken\",\r\n\"[REDACTED]\"]"},
      {log, "latest.log", "[--version, 1.21.4, --accessToken,\noldTok3n, --userType, msa]\n",
       "[--version, 1.21.4, --accessToken,\n[REDACTED], --userType, msa]\n"},
      {log, "latest.log", "--accessToken\n  oldTok3n\n", "--accessToken\n  [REDACTED]\n"},
  };
  for (const auto& c : cases) {
    // Both files are removed so that a case cannot see the text of the one before. Removing a file
    // that does not exist is no error.
    fs::remove(game_folder() / plan);
    fs::remove(game_folder() / log);
    testing::write_file(game_folder() / c.file, c.text);
    EXPECT_EQ(report()["files"][c.entry], c.shown) << c.text;
  }
}

TEST_F(SupportReportTest, DefaultTextsFollowTheGamesInstallState) {
  model::Game game = testing::sample_game();
  // Other comes first on purpose: falling back to the first game then gives another name than
  // asking for Survival by its id.
  make_core({testing::sample_game(testing::kOtherGameId, "Other"), game});
  // A text of nothing but white space counts as empty and is replaced by the default one.
  EXPECT_EQ(record_of(report({{"gameId", kGameId}, {"happened", " \n "}}))["happened"],
            "Game Survival (1.21.4) is created but not yet installed.");
  // An unknown game, and no choice at all, both describe the first game.
  EXPECT_EQ(record_of(report({{"gameId", "nope"}}))["steps"], "1. Select Other.\n2. Click PLAY.");
  // games[1] is Survival. If the selection were ignored, the report would describe Other, which is
  // still not installed, and the text below would differ.
  core->state.with([](model::Data& d) {
    d.games[1].installed = true;
    d.selected_game = kGameId;
  });
  EXPECT_EQ(record_of(report())["happened"], "Manual report generated from TOLM.");
}

TEST_F(SupportReportTest, CutsTheTypeAndTheCopiedFiles) {
  make_core({testing::sample_game()});
  // 400 characters of two bytes each.
  std::string type;
  // 800 bytes in all. The limit of 700 counts bytes, so 350 characters remain; a limit of 700
  // characters would have kept all 400.
  for (int i = 0; i < 400; ++i) type += "\xC3\xA9";
  EXPECT_EQ(record_of(report({{"type", type}}))["type"], type.substr(0, 700));

  // 5 MiB whose first 2 MiB end inside a character and hold a token.
  std::string log = "--accessToken secret123 ";
  // One byte short of 2 MiB, so the first byte of the three-byte character appended next is the
  // last one within the limit. That lone byte is shown as the replacement character, EF BF BD.
  log.resize(2'097'151, 'a');
  log += "\xE2\x82\xAC";
  log.resize(5 << 20, 'b');
  testing::write_file(game_folder() / "logs" / "tolm-latest.log", log);
  const std::string copied = report()["files"]["latest.log"];
  // The opening with the token is 24 bytes long, hence the subtraction. The limit applies to what
  // is read, not to the result: the longer [REDACTED] and the three-byte replacement bring the
  // copy to 2,097,155 bytes, slightly over 2 MiB.
  EXPECT_EQ(copied, "--accessToken [REDACTED] " + std::string(2'097'151 - 24, 'a') + "\xEF\xBF\xBD");
}

TEST_F(SupportReportTest, TheReceiptsJavaWinsOverTheVersionRule) {
  model::Game game = testing::sample_game();
  // The version alone gives Java 17, so the 21 in the receipt shows which of the two was used.
  game.version = "1.20.1";
  game.installed = true;
  make_core({game});
  const auto java_line = [&] { return system_of(report())["java"].get<std::string>(); };
  EXPECT_EQ(java_line(), "Java 17 (Managed)");
  testing::write_file(game_folder() / "install.json", R"({"java": 21})");
  EXPECT_EQ(java_line(), "Java 21 (Managed)");
  // A negative, quoted or fractional number and a file that does not parse are each passed over in
  // favour of the version's 17, without failing the report.
  for (const char* receipt : {R"({"java": -1})", R"({"java": "21"})", R"({"java": 21.5})", "not json"}) {
    testing::write_file(game_folder() / "install.json", receipt);
    EXPECT_EQ(java_line(), "Java 17 (Managed)") << receipt;
  }
}

TEST_F(SupportReportTest, RuntimeTextAsksTheManagedRuntimeThenTheSystem) {
  make_core({testing::sample_game()});
  const auto runtime_line = [&] { return lines_of(report()["summary"])[4]; };
  EXPECT_EQ(runtime_line(), "**Runtime:** Java 21 (Managed on launch) \u00B7 4096 MB");
  system_java = "/usr/bin/java";
  EXPECT_EQ(runtime_line(), "**Runtime:** Java 21 (System) \u00B7 4096 MB");
  // system_java is still set, so this shows that the managed runtime is preferred when both are
  // found.
  managed_java = data.path() / "java";
  EXPECT_EQ(runtime_line(), "**Runtime:** Java 21 (TOLM managed) \u00B7 4096 MB");
}

TEST_F(SupportReportTest, AGameGoneMeanwhileFailsTheReport) {
  // The game is in the library, but its id is malformed, and that fails the whole report instead
  // of leaving the game out. build_report is called directly because report() would count the
  // error as a test failure.
  make_core({testing::sample_game("not-a-uuid")});
  EXPECT_EQ(build_report(diagnostics, *core, json::object()).error(), "Invalid game ID.");
}

TEST_F(SupportReportTest, NamesTheOperatingSystemFromOsRelease) {
  os_name = std::nullopt;
  EXPECT_EQ(system_of(report())["os"], "Linux");

  const struct Case {
    const char* file;
    std::optional<std::string> name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
      {"PRETTY_NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\n", "Say \"hi\" \\ there"},
      {"PRETTY_NAME=\"\"\n", std::nullopt},
      {"NAME=Gentoo\n", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::write_file(data / "os-release", c.file);
    EXPECT_EQ(platform::os_pretty_name(data / "os-release"), c.name) << c.file;
  }
  EXPECT_EQ(platform::os_pretty_name(data / "missing"), std::nullopt);
}

TEST(JavaMajorForVersion, FirstMatchingPrefixDecides) {
  // Versions are compared as text, not as numbers: 1.20.10 gives 17 like 1.20.4, although 1.20.6
  // gives 21. Whatever matches no prefix, such as a snapshot name or an empty text, gets 21, and
  // so does the old 1.7.10.
  const struct Case {
    const char* version;
    uint64_t major;
  } cases[] = {
      {"1.20", 21},   {"1.20.4", 17}, {"1.20.6", 21}, {"1.17.1", 16},  {"1.16.5", 8},
      {"1.7.10", 21}, {"26.1", 25},   {"26.1.2", 25}, {"1.8.9", 8},    {"1.21.4", 21},
      {"1.0", 21},    {"1.18.2", 17}, {"24w14a", 21}, {"1.20.10", 17}, {"", 21},
  };
  for (const Case& c : cases) EXPECT_EQ(java_major_for_version(c.version), c.major) << c.version;
}

}  // namespace
}  // namespace tolm::diagnostics
