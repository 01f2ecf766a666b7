/*
 * Moves a small library to a new folder with `migrate_storage` and checks what a restart would
 * find. A successful run copies and verifies the files, reports progress through the shell, and
 * last writes the pointer file in the base folder, which `resolve_data_dir` follows at the next
 * start. The pointer is therefore the mark of success: the refusal and failure tests check that it
 * is absent, and many also compare the source tree with its earlier contents. Faults, cancellation
 * and concurrent changes are injected through the fixture's shell hook and file system.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "maintenance/maintenance.h"
#include "maintenance/tree_contents.h"
#include "model/model.h"
#include "support/fault_file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::maintenance {
namespace {
// Shared by several cases below; the tests compare the full text, so a reworded message has to be
// changed here as well.
constexpr const char* kDestinationOverlaps = "Choose an empty folder outside the current data folder.";
constexpr const char* kDestinationNotEmpty = "Migration needs an empty destination folder.";
namespace fs = std::filesystem;
using testing::HookedShell;
using testing::read_file;
using testing::TempDataDir;
using testing::TempDir;
using testing::tree_bytes;
using testing::tree_contents;
using testing::write_file;

// Far more than the fixture's files and the safety margin need, so the space check passes in tests
// that are about something else.
constexpr uint64_t kPlenty = std::numeric_limits<uint64_t>::max() / 2;

uint64_t plenty_of_space(const fs::path&) { return kPlenty; }

// A data directory with one game, a base folder that holds the relocation pointer, and a
// folder outside both for destinations. The library is saved first, so the data directory's
// files are what a migration copies.
struct Migration {
  // The three folders are separate, so a destination under `outside` overlaps neither the data nor
  // the pointer's folder. They are declared before `core`, so they are destroyed after this
  // fixture's reference to it is released.
  TempDataDir data;
  TempDir base;
  TempDir outside;
  // The fixture keeps its own handles to the shell and the file system it gives the core, so a
  // test can set hooks, inject faults and read the recorded calls while the core uses the same
  // objects.
  std::shared_ptr<HookedShell> shell = std::make_shared<HookedShell>();
  std::shared_ptr<testing::FaultFileSystem> files = std::make_shared<testing::FaultFileSystem>();
  std::shared_ptr<model::Core> core;

  // None of the files written here is empty, and the progress test relies on that: it expects the
  // byte count to grow with each verified file. The empty `mods` folder is there to show that
  // folders without files are not copied.
  Migration() {
    const std::string game = std::string("games/") + testing::kGameId;
    write_file(data / (game + "/saves/world/level.dat"), std::string(3000, 'l'));
    write_file(data / (game + "/options.txt"), "fov:90");
    fs::create_directories(data / (game + "/mods"));
    write_file(data / "cache/versions/1.21.4/1.21.4.json", "{\"id\":\"1.21.4\"}");
    core = testing::core_with_games(data.path(), {testing::sample_game()}, shell, files);
    EXPECT_TRUE(model::save_state(*core).ok());
  }

  fs::path pointer() const { return base / model::kStorageLocationFile; }

  // Passes the destination as text, which keeps a trailing separator as the user might have typed
  // it. The base folder is where the pointer will be written.
  Status migrate(const fs::path& destination, const FreeSpaceProbe& probe = plenty_of_space) {
    return migrate_storage(*core, destination.string(), base.path(), probe);
  }

  // Collects the values of the shell's "operation" events, in the order `events_named` gives them;
  // an empty result means that no progress was reported at all.
  std::vector<nlohmann::ordered_json> operations() const {
    std::vector<nlohmann::ordered_json> records;
    for (const auto& event : shell->events_named("operation")) records.push_back(event.value);
    return records;
  }
};

TEST(MigrateStorage, CopiesVerifiesAndPointsTheNextStartAtTheCopy) {
  Migration m;
  // Both are taken before the migration, so they describe the source as it was: the contents serve
  // to compare the copy and the source afterwards, the byte total to check the progress records.
  const auto original = tree_contents(m.data.path());
  const uint64_t total = tree_bytes(m.data.path());
  const fs::path destination = m.outside / "tolm-data";

  // Chosen with a trailing separator: the pointer names the canonical folder.
  const Status migrated = m.migrate(destination.string() + "/");
  ASSERT_TRUE(migrated.ok()) << migrated.error();

  EXPECT_EQ(tree_contents(destination), original);
  EXPECT_FALSE(fs::exists(destination / "games" / testing::kGameId / "mods"));  // empty folders stay behind
  EXPECT_EQ(tree_contents(m.data.path()), original);
  EXPECT_TRUE(fs::is_directory(m.data / "games" / testing::kGameId / "mods"));
  // Compared byte for byte: two-space indent, `path` before `schema`, no newline at the end, and
  // no trace of the separator that was added to the destination.
  EXPECT_EQ(read_file(m.pointer()), "{\n  \"path\": \"" + destination.string() + "\",\n  \"schema\": 1\n}");

  // The next start reads the copy.
  const Result<fs::path> resolved = model::resolve_data_dir(m.base.path(), model::FolderVariables{});
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(*resolved, destination);
  const Result<model::Data> library = model::load_state(*resolved);
  ASSERT_TRUE(library.ok()) << library.error();
  ASSERT_EQ(library->games.size(), 1u);
  EXPECT_EQ(library->games[0].id, testing::kGameId);

  // One record per verified file, then the final one, which carries the id on.
  const auto records = m.operations();
  // With four files this means five records: "Verified 1 of 4 files" up to "Verified 4 of 4
  // files", then the final one. The loop stops before the last record because its message and
  // counts differ.
  ASSERT_EQ(records.size(), original.size() + 1);
  uint64_t previous_done = 0;
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    const auto& record = records[i];
    EXPECT_EQ(record["message"],
              "Verified " + std::to_string(i + 1) + " of " + std::to_string(original.size()) + " files");
    EXPECT_EQ(record["files"], i + 1);
    EXPECT_EQ(record["total"], total);
    EXPECT_GT(record["done"].get<uint64_t>(), previous_done);
    previous_done = record["done"].get<uint64_t>();
  }
  const std::string n = std::to_string(original.size());
  const std::string t = std::to_string(total);
  // The last copying record must reach the full totals, with `done` equal to `total`. Comparing
  // the dumped text also fixes the order of the keys, which the ordered JSON type keeps.
  EXPECT_EQ(records[records.size() - 2].dump(),
            R"({"id":"migration","gameId":"","phase":"copying","message":"Verified )" + n + " of " + n +
                R"( files","done":)" + t + R"(,"total":)" + t + R"(,"files":)" + n + R"(,"speed":0,"error":null})");
  EXPECT_EQ(
      records.back().dump(),
      R"({"id":"migration","gameId":"","phase":"ready","message":"Storage copied and verified. Restart TOLM to use the new location. The original remains intact.","done":0,"total":0,"files":0,"speed":0,"error":null})");
}

// The pointer sends the next start to the copy, so the copy must be on the disk first: every
// copied file's data and every folder of the copy flushed, all before the pointer's write.
TEST(MigrateStorage, FlushesEveryCopiedFileAndFolderBeforeThePointer) {
  Migration m;
  const fs::path destination = m.outside / "tolm-data";
  ASSERT_TRUE(m.migrate(destination).ok());
  const auto calls = m.files->calls();
  // The pointer takes effect when it is renamed into place, so that rename divides the log. A
  // flush that appears after it would come too late and is left out of `before`.
  auto first_write_of_pointer = std::find_if(calls.begin(), calls.end(), [&](const testing::FaultFileSystem::Call& c) {
    return c.name == "rename" && c.other == m.pointer();
  });
  ASSERT_NE(first_write_of_pointer, calls.end());
  const std::vector<testing::FaultFileSystem::Call> before(calls.begin(), first_write_of_pointer);
  // Tells whether the call occurs somewhere before the pointer's rename. It does not check the
  // order of the flushes among themselves or against the rename of each copy.
  auto synced = [&before](const std::string& name, const fs::path& path) {
    return std::any_of(before.begin(), before.end(),
                       [&](const testing::FaultFileSystem::Call& c) { return c.name == name && c.path == path; });
  };
  size_t files = 0;
  for (const auto& call : before) {
    // A copy is made beside its target and renamed onto it once proved.
    if (call.name != "rename" || call.path.parent_path() != call.other.parent_path()) continue;
    // Other files may also be renamed within their folder, such as one saved by way of a temporary
    // file. A rename counts as a copy if its source was earlier the target of a `copy_file`.
    if (!std::any_of(before.begin(), before.end(), [&](const testing::FaultFileSystem::Call& c) {
          return c.name == "copy_file" && c.other == call.path;
        })) {
      continue;
    }
    ++files;
    EXPECT_TRUE(synced("sync_file_data", call.other)) << call.other;
    // Walks from the file's folder up to the destination itself. A new folder's entry is stored in
    // its parent, so flushing the innermost folder alone would not make the path to the file
    // durable.
    for (fs::path folder = call.other.parent_path(); folder != m.outside.path(); folder = folder.parent_path()) {
      EXPECT_TRUE(synced("sync_folder", folder)) << folder;
    }
  }
  // Without this count the loop would pass even if it had recognised no copies.
  EXPECT_EQ(files, tree_contents(m.data.path()).size());
  // The entry of the new `tolm-data` folder is stored in `outside`, which the walk above stops
  // short of.
  EXPECT_TRUE(synced("sync_folder", m.outside.path()));
}

// The destination must not even be created, unlike in the later refusals for lack of space or for
// a link in the source, which leave an empty folder behind.
TEST(MigrateStorage, RefusesWhileAGameRunsBeforeTouchingAnything) {
  Migration m;
  m.core->running.with([](auto& running) { running[testing::kGameId] = model::GameSession{.pid = 4242}; });
  const fs::path destination = m.outside / "tolm-data";
  EXPECT_EQ(m.migrate(destination).error(), "Stop every game before migrating storage.");
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(m.pointer()));
  EXPECT_TRUE(m.operations().empty());
}

// A fresh fixture per case keeps one destination's leftovers from affecting the next. The data
// folder and its parent are not empty either, so the overlap message for them also shows that
// overlap is reported ahead of a non-empty folder.
TEST(MigrateStorage, DestinationChecks) {
  struct Case {
    const char* name;
    std::function<fs::path(const Migration&)> destination;
    std::string message;
  } cases[] = {
      {"relative", [](const Migration&) { return fs::path("relative-destination"); },
       "Choose an absolute destination folder."},
      {"inside the data folder", [](const Migration& m) { return m.data / "games/elsewhere"; }, kDestinationOverlaps},
      {"the data folder itself", [](const Migration& m) { return m.data.path(); }, kDestinationOverlaps},
      {"the data folder by another spelling", [](const Migration& m) { return m.data / "games/.."; },
       kDestinationOverlaps},
      {"above the data folder", [](const Migration& m) { return m.data.path().parent_path(); }, kDestinationOverlaps},
      {"holds one empty folder",
       [](const Migration& m) {
         // There is no file in `used`, yet it is refused: an empty subfolder is enough to make a
         // destination non-empty.
         fs::create_directories(m.outside / "used/empty");
         return m.outside / "used";
       },
       kDestinationNotEmpty},
      {"a link",
       [](const Migration& m) {
         // The link leads to an empty folder outside the data, which would be acceptable if named
         // directly, so the refusal is due to the link itself.
         fs::create_directory_symlink(m.outside / "real", m.outside / "link");
         fs::create_directories(m.outside / "real");
         return m.outside / "link";
       },
       "Links and junctions are not permitted here."},
      {"below a file",
       [](const Migration& m) {
         // A regular file stands where a parent folder is needed, so the path cannot be created
         // and the system's own error text is passed on.
         write_file(m.outside / "file.txt", "x");
         return m.outside / "file.txt/data";
       },
       "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    Migration m;
    const auto original = tree_contents(m.data.path());
    const fs::path destination = c.destination(m);
    const Status migrated = m.migrate(destination);
    EXPECT_EQ(migrated.ok() ? "(migrated)" : migrated.error(), c.message) << c.name;
    EXPECT_FALSE(fs::exists(m.pointer())) << c.name;
    EXPECT_EQ(tree_contents(m.data.path()), original) << c.name;
    EXPECT_TRUE(m.operations().empty()) << c.name;
  }
  // A relative path would be resolved against the working directory, so that is where a folder
  // created by mistake would appear.
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative-destination"));
}

TEST(MigrateStorage, NeedsTheBytesToCopyPlusTheMarginFreeAtTheChosenPath) {
  Migration m;
  // The limit is inclusive: `needed - 1` is refused and exactly `needed` is enough.
  const uint64_t needed = tree_bytes(m.data.path()) + kMigrationSafetyMargin;
  // Chosen with a trailing separator; the probe is asked of the folder itself, once created, so
  // that a link on the way counts the disk it leads to.
  const fs::path destination = m.outside / "tolm-data/";
  std::vector<fs::path> asked;
  // Builds a probe that reports a fixed amount and records the path it was asked about. `bytes` is
  // captured by value because the parameter is gone by the time the returned probe is called.
  auto free_space = [&asked](uint64_t bytes) {
    return [&asked, bytes](const fs::path& path) {
      asked.push_back(path);
      return bytes;
    };
  };

  EXPECT_EQ(m.migrate(destination, free_space(needed - 1)).error(),
            "Not enough disk space for a verified copy. The source has not changed.");
  EXPECT_TRUE(fs::is_empty(destination));
  EXPECT_FALSE(fs::exists(m.pointer()));

  // The refused attempt left the folder empty, so it can be used again.
  const Status migrated = m.migrate(destination, free_space(needed));
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  EXPECT_TRUE(fs::exists(m.pointer()));
  // `canonical` needs an existing path, so it comes after the migration. It also drops the
  // trailing separator, which would make the paths compare unequal. Two entries mean one question
  // per attempt.
  const fs::path created = fs::canonical(destination);
  EXPECT_EQ(asked, (std::vector<fs::path>{created, created}));
}

TEST(MigrateStorage, AChangeSavedDuringTheCopyReachesTheCopy) {
  Migration m;
  const size_t files = tree_contents(m.data.path()).size();
  // An operation without the busy flag renames the game and saves, to the old place, after the
  // last file (state.json among them) has been copied.
  m.shell->on_operation = [&m, files](const nlohmann::ordered_json& record) {
    // Acts on the copying record whose file count equals the total, so with four files it waits
    // for the fourth. Saving any earlier could let the ordinary copy pick up the new name and
    // prove nothing.
    if (record["phase"] != "copying" || record["files"] != files) return;
    m.core->state.with([](model::Data& data) { data.games[0].name = "Renamed meanwhile"; });
    EXPECT_TRUE(model::save_state(*m.core).ok());
  };
  const fs::path destination = m.outside / "tolm-data";
  const Status migrated = m.migrate(destination);
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  const Result<model::Data> copy = model::load_state(destination);
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(copy->games[0].name, "Renamed meanwhile");
}

TEST(MigrateStorage, ACopyThatDiffersFromItsSourceKeepsTheOriginalActive) {
  Migration m;
  const auto original = tree_contents(m.data.path());
  // Damages one copy on its way to the destination, so the verification has to notice a difference
  // that the copy call itself did not report.
  m.files->corrupt_next_copy();
  EXPECT_EQ(m.migrate(m.outside / "tolm-data").error(),
            "Migration verification failed. The original data remains active.");
  EXPECT_FALSE(fs::exists(m.pointer()));
  EXPECT_EQ(tree_contents(m.data.path()), original);
}

TEST(MigrateStorage, CancelledBetweenFilesKeepsWhatWasCopiedAndWritesNoPointer) {
  Migration m;
  const auto original = tree_contents(m.data.path());
  // The flag is raised from inside the report of the first verified file, so the migration sees it
  // before starting the second. That makes the result exact: one file at the destination.
  m.shell->on_operation = [&m](const nlohmann::ordered_json& record) {
    if (record["phase"] == "copying" && record["files"] == 1) m.core->cancel = true;
  };
  const fs::path destination = m.outside / "tolm-data";
  EXPECT_EQ(m.migrate(destination).error(), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(tree_contents(destination).size(), 1u);
  EXPECT_FALSE(fs::exists(m.pointer()));
  EXPECT_EQ(tree_contents(m.data.path()), original);
  // The last record is still a copying one, so the "ready" message was never sent.
  EXPECT_EQ(m.operations().back()["phase"], "copying");

  // Lowered by hand so that the next refusal comes from the destination, which now holds the one
  // copied file, and not from the flag.
  m.core->cancel = false;
  EXPECT_EQ(m.migrate(destination).error(), kDestinationNotEmpty);
}

TEST(MigrateStorage, ALinkOrASpecialFileInTheDataFolderStopsItBeforeCopying) {
  struct Case {
    const char* name;
    std::function<void(const Migration&)> arrange;
    const char* message;
  } cases[] = {
      {"a link", [](const Migration& m) { fs::create_directory_symlink(m.outside.path(), m.data / "games/linked"); },
       "Links and junctions are not permitted here."},
      {"a FIFO", [](const Migration& m) { ASSERT_EQ(mkfifo((m.data / "games/pipe").c_str(), 0600), 0); },
       "Unsupported file type."},
  };
  for (const Case& c : cases) {
    Migration m;
    c.arrange(m);
    const fs::path destination = m.outside / "tolm-data";
    const Status migrated = m.migrate(destination);
    EXPECT_EQ(migrated.ok() ? "(migrated)" : migrated.error(), c.message) << c.name;
    // `is_empty` throws for a missing path, so this also shows that the destination had been
    // created by the time the source was refused.
    EXPECT_TRUE(fs::is_empty(destination)) << c.name;
    EXPECT_FALSE(fs::exists(m.pointer())) << c.name;
  }
}

}  // namespace
}  // namespace tolm::maintenance
