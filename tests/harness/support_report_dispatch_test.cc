// Support reports through the harness: a preview and its export in one run, the archive read back
// with the system's zip tools (entry order, dates, bytes), the record beside it, the reveal the
// shell is asked for, and no personal data in anything exported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/time_text.h"
#include "harness/harness_process.h"
#include "model/records.h"
#include "storage/zip_file.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;

constexpr const char* kId = "TOLM-AB12-C3";
constexpr const char* kName = "Alexandra";
constexpr const char* kUuid = "6a085b2c-19fb-4986-b453-231aa942bbec";
constexpr const char* kPlainUuid = "6a085b2c19fb4986b453231aa942bbec";
constexpr const char* kToken = "tokQ7xSecretValue42";
constexpr const char* kHome = "/srv/people/alexhome";

// The standard output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class SupportReportDispatchTest : public HarnessTest {
 protected:
  void SetUp() override {
    model::Data data;
    data.games = {testing::sample_game(kGameId, "Survival", "Survival - 1.21.4")};
    data.games[0].installed = true;
    model::Account account;
    account.id = "a1";
    account.name = kName;
    account.kind = "microsoft";
    account.uuid = kUuid;
    data.accounts = {account};
    data.selected_account = "a1";
    ASSERT_TRUE(testing::store_state(data_dir() / "state.json", data).ok());
    testing::write_file(game() / "logs" / "tolm-latest.log",
                        std::string("[main/INFO]: Setting user: ") + kName + "\n--accessToken " + kToken + " --uuid " +
                            kPlainUuid + "\naccess_token=" + kToken + "\nGame dir " + kHome + "/.minecraft\n");
    testing::write_file(game() / "launch-plan.json", std::string("{\n  \"arguments\": [\"--username\", \"") + kName +
                                                         "\", \"--uuid\", \"" + kUuid + "\"],\n  \"java\": \"" + kHome +
                                                         "/java\"\n}");
    // The program hides the home folder its environment names.
    const char* home = std::getenv("HOME");
    if (home != nullptr) saved_home = home;
    ::setenv("HOME", kHome, 1);
  }
  void TearDown() override {
    if (saved_home) {
      ::setenv("HOME", saved_home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

  fs::path game() const { return data_dir() / "games" / "Survival - 1.21.4"; }
  fs::path archive() const { return data_dir() / "reports" / (std::string(kId) + ".zip"); }
  fs::path record() const { return data_dir() / "reports" / (std::string(kId) + ".json"); }

  std::vector<json> replies(const std::vector<std::string>& ops) {
    std::vector<std::string> arguments = {"--events", events().string()};
    arguments.insert(arguments.end(), ops.begin(), ops.end());
    return reply_lines(arguments);
  }

  // zipinfo's lines for the entries: "<mode> <date>.<time> <name>".
  std::vector<std::string> dated_entries() const {
    const std::string listing = output_of("zipinfo -T -l " + quoted(archive().string()));
    std::vector<std::string> entries;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = listing.substr(start, end - start);
      if (line.empty() || line[0] != '-') continue;  // entries start with their mode
      // The first field, the mode, and the last two: date-time, name.
      const size_t name = line.rfind(' ');
      const size_t stamp = line.rfind(' ', name - 1);
      entries.push_back(line.substr(0, line.find(' ')) + " " + line.substr(stamp + 1));
    }
    return entries;
  }

  std::optional<std::string> saved_home;
};

TEST_F(SupportReportDispatchTest, ExportWithoutAPreviewWritesNothing) {
  EXPECT_EQ(replies({"exportReport", json{{"id", kId}}.dump()}),
            (std::vector<json>{{{"error", "Preview the report before saving it."}}}));
  EXPECT_TRUE(fs::is_empty(data_dir() / "reports"));
}

TEST_F(SupportReportDispatchTest, AllFiveFilesAreArchivedInOrderAsPreviewed) {
  const std::string form = json{{"id", kId}, {"type", "Install failed"}, {"happened", "Crashed"}}.dump();
  const std::vector<json> lines = replies({"reportPreview", form, "exportReport", form});
  ASSERT_EQ(lines.size(), 2u);
  const json preview = lines[0]["ok"];
  EXPECT_EQ(lines[1], (json{{"ok", archive().string()}}));

  // Files anyone may read and only their owner write, whoever unpacks them.
  EXPECT_EQ(dated_entries(), (std::vector<std::string>{
                                 "-rw-r--r-- 19800101.000000 latest.log", "-rw-r--r-- 19800101.000000 launch-plan.json",
                                 "-rw-r--r-- 19800101.000000 report.json", "-rw-r--r-- 19800101.000000 summary.md",
                                 "-rw-r--r-- 19800101.000000 system.json"}));
  for (const auto& [name, text] : preview["files"].items()) {
    EXPECT_EQ(storage::read_zip_file_entry(archive(), name.c_str(), 16 << 20), text.get<std::string>()) << name;
  }
  EXPECT_NE(output_of("zipinfo -v " + quoted(archive().string())).find("compression method:", 0), std::string::npos);
  EXPECT_EQ(output_of("zipinfo -v " + quoted(archive().string()) + " | grep -c 'compression method: *deflated'"),
            "5\n");
  // Deflate at its default level, which the entry's flags call "normal" (libzip's own default is
  // its slowest, "maximum").
  EXPECT_EQ(
      output_of("zipinfo -v " + quoted(archive().string()) + " | grep -c 'compression sub-type (deflation): *normal'"),
      "5\n");

  const json index = json::parse(testing::read_file(record()));
  EXPECT_EQ(index["id"], kId);
  EXPECT_EQ(index["type"], "Install failed");
  EXPECT_TRUE(parse_rfc3339(index["date"].get<std::string>()).has_value()) << index;
  EXPECT_EQ(index.size(), 3u);

  // One reveal, of the archive.
  std::vector<json> reveals;
  for (const json& line : event_lines()) {
    if (line.value("shell", "") == "reveal_file") reveals.push_back(line["args"]);
  }
  EXPECT_EQ(reveals, (std::vector<json>{{{"path", archive().string()}}}));

  // Nothing exported names the player or the home folder, or holds the token.
  for (const auto& [name, text] : preview["files"].items()) {
    const std::string bytes = storage::read_zip_file_entry(archive(), name.c_str(), 16 << 20).value_or("");
    for (const char* secret : {kName, kUuid, kPlainUuid, kToken, "alexhome"}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name << ":\n" << bytes;
    }
  }
  const std::string all = output_of("unzip -p " + quoted(archive().string())) + testing::read_file(record());
  for (const char* secret : {kName, kUuid, kPlainUuid, kToken, kHome}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SupportReportDispatchTest, ASecondExportReplacesBothFiles) {
  const std::string form = json{{"id", kId}, {"log", false}, {"launchPlan", false}, {"system", false}}.dump();
  const std::string second =
      json{{"id", kId}, {"log", false}, {"launchPlan", false}, {"system", false}, {"type", "Other"}}.dump();
  const std::vector<json> lines =
      replies({"reportPreview", form, "exportReport", form, "reportPreview", second, "exportReport", second});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(dated_entries(), (std::vector<std::string>{"-rw-r--r-- 19800101.000000 report.json",
                                                       "-rw-r--r-- 19800101.000000 summary.md"}));
  EXPECT_EQ(storage::read_zip_file_entry(archive(), "summary.md", 1 << 20), lines[2]["ok"]["summary"]);
  EXPECT_EQ(json::parse(testing::read_file(record()))["type"], "Other");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data_dir() / "reports")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TOLM-AB12-C3.json", "TOLM-AB12-C3.zip"}));
  EXPECT_EQ(replies({"reports", "{}"})[0]["ok"], json::array({json::parse(testing::read_file(record()))}));
}

}  // namespace
}  // namespace tolm::harness
