// Kills the harness at random moments while it saves the library again and again and while it
// moves the data directory, then starts it again: every start must find a whole library and the
// data directory the last finished step named, never half a file or a pointer to half a copy.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/data_dir.h"
#include "model/records.h"
#include "support/library_fixture.h"
#include "support/piped_child.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Generous for a loaded machine: only a hung harness comes near it.
constexpr auto kDeadline = std::chrono::seconds(120);

// The harness as a child process whose standard output (replies and, through /dev/fd/1, events)
// is read line by line.
class Child {
 public:
  Child(const fs::path& xdg_data_home, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TOLM_DISPATCH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const testing::PipedChild child =
        testing::start_piped_child(argv, {.set_variables = {{"XDG_DATA_HOME", xdg_data_home.string()}},
                                          .removed_variables = {"APPDATA"},
                                          .discard_errors = true});
    pid_ = child.pid;
    out_ = child.output;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    kill();
    if (out_ >= 0) ::close(out_);
  }

  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Reads until `lines` lines have come or the output ends; the lines read.
  std::vector<std::string> read_lines(size_t lines) {
    const auto deadline = Clock::now() + kDeadline;
    while (complete_.size() < lines && !ended_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        ADD_FAILURE() << "the harness wrote nothing for " << kDeadline.count() << " s";
        break;
      }
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') {
          complete_.push_back(std::move(partial_));
          partial_.clear();
        } else {
          partial_ += buffer[i];
        }
      }
    }
    return complete_;
  }

  // Reads until a line holding `text` has come; its number (from 0), or none when the output
  // ended first.
  std::optional<size_t> read_until(std::string_view text) {
    for (size_t seen = 0;; ++seen) {
      if (read_lines(seen + 1).size() <= seen) return std::nullopt;
      if (complete_[seen].find(text) != std::string::npos) return seen;
    }
  }

  // SIGKILL, then reaps it; true when it was still running.
  bool kill() {
    if (pid_ <= 0) return false;
    const bool running = ::kill(pid_, SIGKILL) == 0;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return running && WIFSIGNALED(status);
  }

  // Waits for the end; its exit status, -1 when it did not exit.
  int wait() {
    read_lines(static_cast<size_t>(-1));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string partial_;
  std::vector<std::string> complete_;
};

model::Data two_games() {
  model::Data data;
  data.games = {testing::sample_game(testing::kGameId, "Survival", "Survival - 1.21.4"),
                testing::sample_game(testing::kOtherGameId, "Creative", "Creative - 1.21.4")};
  return data;
}

// A start after the kill: its snapshot, which must come from a whole library of both games.
json restart_snapshot(const fs::path& root, const std::string& trace) {
  Child child(root, {"snapshot", "null"});
  EXPECT_TRUE(child.started()) << trace;
  const std::vector<std::string> lines = child.read_lines(1);
  const int status = child.wait();
  EXPECT_EQ(status, 0) << trace;
  if (lines.empty()) {
    ADD_FAILURE() << trace << ": the restart answered nothing";
    return json();
  }
  const json reply = json::parse(lines.front(), nullptr, false);
  EXPECT_TRUE(reply.contains("ok")) << trace << ": " << lines.front();
  if (!reply.contains("ok")) return json();
  EXPECT_EQ(reply["ok"]["data"]["games"].size(), 2u) << trace;
  return reply["ok"];
}

struct CrashConsistency : ::testing::Test {
  std::mt19937 random{std::random_device{}()};
  size_t pick(size_t most) { return std::uniform_int_distribution<size_t>(0, most)(random); }
};

TEST_F(CrashConsistency, KillsDuringRepeatedSavesLeaveAWholeLibrary) {
  constexpr int kKills = 25;
  constexpr int kSaves = 300;
  std::vector<std::string> arguments;
  for (int i = 0; i < kSaves; ++i) {
    arguments.insert(arguments.end(),
                     {"preferences", i % 2 == 0 ? R"({"reducedMotion":true})" : R"({"reducedMotion":false})"});
  }
  int killed = 0;
  for (int round = 0; round < kKills; ++round) {
    testing::TempDir root;
    const fs::path data_dir = root.path() / model::kApplicationId;
    ASSERT_TRUE(testing::store_state(data_dir / "state.json", two_games()).ok());
    const size_t lines = pick(kSaves);
    const std::string trace = "round " + std::to_string(round) + ", killed after " + std::to_string(lines) + " lines";
    {
      Child child(root.path(), arguments);
      ASSERT_TRUE(child.started());
      child.read_lines(lines);
      killed += child.kill();
    }
    const json snapshot = restart_snapshot(root.path(), trace);
    EXPECT_EQ(snapshot["root"], data_dir.string()) << trace;
    for (const auto& entry : fs::directory_iterator(data_dir)) {
      EXPECT_NE(entry.path().extension(), ".tmp") << trace << ": the restart leaves " << entry.path();
    }
  }
  EXPECT_GT(killed, 0) << "no kill came while the harness ran";
}

// Where a storage move's kill falls: after a random number of the copy's lines, or a random
// number of lines after the one that reports the copy ready, which comes right after the pointer
// is written, so that the moments after the pointer are covered as often as those before it.
enum class KillWindow { kDuringTheCopy, kAfterThePointer };

TEST_F(CrashConsistency, KillsDuringAStorageMoveLeaveTheRightDataDirectory) {
  constexpr int kKills = 25;
  constexpr int kFiles = 120;
  constexpr const char* kReady = "Storage copied and verified. Restart TOLM to use the new location.";
  int killed = 0;
  int moved = 0;
  int after_pointer = 0;
  for (int round = 0; round < kKills; ++round) {
    const KillWindow window = round % 2 == 0 ? KillWindow::kDuringTheCopy : KillWindow::kAfterThePointer;
    testing::TempDir root;
    const fs::path data_dir = root.path() / model::kApplicationId;
    const fs::path destination = root.path() / "moved";
    ASSERT_TRUE(testing::store_state(data_dir / "state.json", two_games()).ok());
    for (int i = 0; i < kFiles; ++i) {
      testing::write_file(data_dir / "games/Survival - 1.21.4/saves/world/region" / (std::to_string(i) + ".mca"),
                          std::string(8192, static_cast<char>('a' + i % 26)));
    }
    std::string trace = "round " + std::to_string(round);
    {
      Child child(root.path(), {"--wait", "--events", "/dev/fd/1", "migrateStorage",
                                json{{"destination", destination.string()}}.dump()});
      ASSERT_TRUE(child.started());
      if (window == KillWindow::kDuringTheCopy) {
        // One event line per copied file, then a few more.
        const size_t lines = pick(kFiles + 4);
        trace += ", killed after " + std::to_string(lines) + " lines";
        child.read_lines(lines);
      } else {
        const std::optional<size_t> ready = child.read_until(kReady);
        ASSERT_TRUE(ready.has_value()) << trace << ": the move never reported its copy ready";
        const size_t more = pick(3);
        trace += ", killed " + std::to_string(more) + " lines after the ready line " + std::to_string(*ready);
        child.read_lines(*ready + 1 + more);
      }
      const bool was_running = child.kill();
      killed += was_running;
      after_pointer += was_running && window == KillWindow::kAfterThePointer;
    }
    const bool pointed = fs::exists(data_dir / model::kStorageLocationFile);
    if (window == KillWindow::kAfterThePointer) {
      EXPECT_TRUE(pointed) << trace << ": the pointer precedes the ready line";
    }
    const json snapshot = restart_snapshot(root.path(), trace);
    // The pointer, once written, names the whole copy; before it the old directory stays in use.
    EXPECT_EQ(snapshot["root"], (pointed ? destination : data_dir).string()) << trace;
    if (pointed) {
      ++moved;
      for (int i = 0; i < kFiles; ++i) {
        const fs::path copy = destination / "games/Survival - 1.21.4/saves/world/region" / (std::to_string(i) + ".mca");
        EXPECT_EQ(testing::read_file(copy), std::string(8192, static_cast<char>('a' + i % 26))) << trace;
      }
    }
  }
  EXPECT_GT(killed, 0) << "no kill came while the harness ran";
  std::cout << killed << " kills during the move (" << after_pointer << " after the pointer), " << moved
            << " restarts on the copy\n";
}

// The seven items of a game folder and its transaction.json: "path/" for a folder, else the
// path and its bytes.
std::map<std::string, std::string> content_of(const fs::path& root, bool with_transaction) {
  static const std::set<std::string> kItems = {"saves",       "mods",        "config",     "resourcepacks",
                                               "shaderpacks", "options.txt", "servers.dat"};
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const std::string top = relative.begin()->string();
    if (!kItems.contains(top) && !(with_transaction && top == "transaction.json")) {
      if (it.depth() == 0 && it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      tree[relative.string() + "/"] = "";
    } else {
      tree[relative.string()] = testing::read_file(it->path());
    }
  }
  return tree;
}

// A game of a few thousand files in `version` of their content.
void fill_game(const fs::path& game, const std::string& version) {
  for (int i = 0; i < 1600; ++i) {
    testing::write_file(game / "saves/World/region" / ("r." + std::to_string(i) + ".mca"), version + std::to_string(i));
  }
  for (int i = 0; i < 400; ++i) {
    testing::write_file(game / "mods" / ("mod-" + std::to_string(i) + ".jar"), version + std::to_string(i));
  }
  testing::write_file(game / "config/a.toml", version);
  testing::write_file(game / "options.txt", "fov:" + version);
  testing::write_file(game / "servers.dat", version);
}

TEST_F(CrashConsistency, KillsDuringARestoreLeaveBeforeAfterOrABlockedGame) {
  constexpr int kKills = 8;
  const std::string game_args = json({{"id", testing::kGameId}}).dump();
  // One template: backup B of version 1, then the game at version 2 with an interrupted import.
  testing::TempDir template_root(testing::TempPlace::kInMemory);
  const fs::path template_data = template_root.path() / model::kApplicationId;
  ASSERT_TRUE(testing::store_state(template_data / "state.json", two_games()).ok());
  const fs::path template_game = template_data / "games" / "Survival - 1.21.4";
  fill_game(template_game, "one");
  {
    Child child(template_root.path(), {"--wait", "backup", game_args});
    ASSERT_EQ(child.wait(), 0);
  }
  const fs::path template_backups = template_data / "backups" / testing::kGameId;
  const std::string backup = fs::directory_iterator(template_backups)->path().filename().string();
  fs::remove_all(template_game / "mods");
  fill_game(template_game, "two");
  testing::write_file(template_game / "transaction.json", R"({"backup":"x","schema":1,"state":"applying"})");
  const auto version1 = content_of(template_backups / backup, false);
  const auto version2 = content_of(template_game, false);
  const auto before = content_of(template_game, true);
  const std::string restore_args = json({{"id", testing::kGameId}, {"backup", backup}}).dump();

  // How long a whole restore takes, so that the kills fall within one.
  const auto started = Clock::now();
  {
    testing::TempDir root(testing::TempPlace::kInMemory);
    fs::copy(template_root.path(), root.path(), fs::copy_options::recursive);
    Child child(root.path(), {"--wait", "restore", restore_args});
    ASSERT_EQ(child.wait(), 0);
  }
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();

  int killed = 0;
  for (int round = 0; round < kKills; ++round) {
    testing::TempDir root(testing::TempPlace::kInMemory);
    fs::copy(template_root.path(), root.path(), fs::copy_options::recursive);
    const fs::path data = root.path() / model::kApplicationId;
    const fs::path game = data / "games" / "Survival - 1.21.4";
    const fs::path backups = data / "backups" / testing::kGameId;
    const size_t delay = pick(static_cast<size_t>(whole));
    const std::string trace = "round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " ms";
    {
      Child child(root.path(), {"--wait", "--events", "/dev/fd/1", "restore", restore_args});
      ASSERT_TRUE(child.started());
      ASSERT_TRUE(child.read_until("Restoring backup").has_value()) << trace;
      // The random moment of the kill, not a wait for anything.
      ::poll(nullptr, 0, static_cast<int>(delay));
      killed += child.kill();
    }
    const auto now = content_of(game, true);
    if (now != before) {
      const json transaction = json::parse(testing::read_file(game / "transaction.json"), nullptr, false);
      if (transaction.value("state", "") == "complete") {
        EXPECT_EQ(content_of(game, false), version1) << trace;
      } else {
        EXPECT_EQ(transaction.value("state", ""), "applying") << trace;
      }
    }
    // Every listed backup holds its source, file for file: B version 1, a safety backup version 2.
    for (const auto& entry : fs::directory_iterator(backups)) {
      if (!fs::exists(entry.path() / "backup.json")) continue;
      EXPECT_EQ(content_of(entry.path(), false), entry.path().filename() == backup ? version1 : version2)
          << trace << ": " << entry.path();
    }
    // A restart completes the restore.
    Child again(root.path(), {"--wait", "--events", "/dev/fd/1", "restore", restore_args});
    ASSERT_TRUE(again.read_until("Backup restored.").has_value()) << trace;
    EXPECT_EQ(again.wait(), 0) << trace;
    EXPECT_EQ(content_of(game, false), version1) << trace;
    EXPECT_EQ(json::parse(testing::read_file(game / "transaction.json")).value("state", ""), "complete") << trace;
  }
  EXPECT_GT(killed, 0) << "no kill came while the harness ran";
}

}  // namespace
}  // namespace tolm::harness
