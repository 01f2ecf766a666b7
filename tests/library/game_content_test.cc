// A game's content and files: toggling an item around its backup, removing one to the trash, and
// the listings of backups, reports, the log and the crash finding.
#include "library/game_content.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/library.h"
#include "storage/path_safety.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::library {
namespace {
constexpr const char* kStopGameFirst = "Stop this game before changing its files.";
constexpr const char* kOnlyModsAndPacks = "Only mods and packs can be disabled.";
constexpr const char* kTargetExists = "A file with the target name already exists.";
constexpr const char* kSelectOneItem = "Select one content item.";
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::write_file;

// Each test gets its own data directory with one sample game, and a counter of the backups that
// ran. The counter is how tests tell a refusal made before the backup from one made after it.
class GameContentTest : public ::testing::Test {
 protected:
  fs::path game_dir() const { return data.path() / "games" / kGameId; }
  fs::path mods() const { return game_dir() / "mods"; }

  // A backup that notes each call and then does what `during` says.
  ContentBackup counting_backup(std::function<Status()> during = [] { return ok_status(); }) {
    // The returned callback holds a pointer to the fixture, so it must not outlive the test. It
    // counts before it runs the given step, so a backup that fails is counted too.
    return [this, during = std::move(during)] {
      ++backups;
      return during();
    };
  }

  testing::TempDataDir data;
  // Needs the directory declared above it: members are initialized in order, and the Core is built
  // on that path.
  std::shared_ptr<model::Core> core = testing::core_with_games(data.path(), {testing::sample_game()});
  int backups = 0;
};

TEST_F(GameContentTest, ToggleBacksUpThenRenamesBothWays) {
  write_file(mods() / "sodium.jar", "jar");
  ASSERT_TRUE(toggle_content(*core, kGameId, "mods/sodium.jar", counting_backup()).ok());
  EXPECT_TRUE(fs::exists(mods() / "sodium.jar.disabled"));
  EXPECT_FALSE(fs::exists(mods() / "sodium.jar"));
  // The backslash is deliberate: paths with either separator must name the same file. This second
  // toggle starts from the disabled name and drops the suffix again.
  ASSERT_TRUE(toggle_content(*core, kGameId, "mods\\sodium.jar.disabled", counting_backup()).ok());
  EXPECT_EQ(testing::read_file(mods() / "sodium.jar"), "jar");
  // One backup for each direction, so enabling an item is guarded just as disabling it is.
  EXPECT_EQ(backups, 2);
}

TEST_F(GameContentTest, ToggleRefusalsComeBeforeTheBackup) {
  write_file(mods() / "a.jar", "jar");
  // With both names present, a toggle from either side finds its target taken. Renaming anyway
  // would overwrite the other copy.
  write_file(mods() / "a.jar.disabled", "older copy");
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"mods/a.jar", kTargetExists},
      {"mods/a.jar.disabled", kTargetExists},
      {"shaderpacks/deeper/x.zip", kOnlyModsAndPacks},
      {"saves/World", kOnlyModsAndPacks},
      {"../mods/a.jar", "Unsafe archive path."},
  };
  // The rows share one fixture, which works because a refused toggle changes no file.
  for (const auto& c : cases) {
    EXPECT_EQ(toggle_content(*core, kGameId, c.path, counting_backup()).error(), c.expected) << c.path;
  }
  // The link points to an ordinary mod inside the same folder, so it is refused for being a link
  // and not for where it leads.
  fs::create_symlink(mods() / "a.jar", mods() / "linked.jar");
  EXPECT_EQ(toggle_content(*core, kGameId, "mods/linked.jar", counting_backup()).error(),
            "Links and junctions are not permitted here.");
  // Covers every refusal above. A backup made for a toggle that cannot happen would cost time and
  // space for nothing.
  EXPECT_EQ(backups, 0);
}

TEST_F(GameContentTest, AFailedBackupRenamesNothing) {
  write_file(mods() / "a.jar", "jar");
  const Status toggled = toggle_content(*core, kGameId, "mods/a.jar",
                                        [] { return Status(fail("No space left on device (os error 28)")); });
  // The backup's own error text reaches the caller unchanged.
  EXPECT_EQ(toggled.error(), "No space left on device (os error 28)");
  EXPECT_TRUE(fs::exists(mods() / "a.jar")) << "renamed without a backup";
}

TEST_F(GameContentTest, WhatChangedDuringTheBackupStopsTheToggle) {
  write_file(mods() / "a.jar", "jar");
  // The game was started while the backup ran.
  const Status started = toggle_content(*core, kGameId, "mods/a.jar", counting_backup([&] {
    // Runs inside the backup callback, after the first checks have passed. The toggle has to look
    // at the running map again before it renames, or it would move a file under a live game.
    core->running.with([](auto& games) { games[kGameId] = model::GameSession{}; });
    return ok_status();
  }));
  EXPECT_EQ(started.error(), kStopGameFirst);
  EXPECT_TRUE(fs::exists(mods() / "a.jar"));
  // Clears the session so that the next toggle can get as far as its backup; otherwise it would be
  // refused for the running game.
  core->running.with([](auto& games) { games.clear(); });

  // A file of the target name appeared while the backup ran: it stays, and so does the item.
  const Status appeared = toggle_content(*core, kGameId, "mods/a.jar", counting_backup([&] {
    write_file(mods() / "a.jar.disabled", "the user's own file");
    return ok_status();
  }));
  // The target must be checked again after the backup. A plain rename on POSIX replaces an
  // existing file silently, and the user's file would be lost.
  EXPECT_EQ(appeared.error(), kTargetExists);
  EXPECT_EQ(testing::read_file(mods() / "a.jar.disabled"), "the user's own file");
  EXPECT_EQ(testing::read_file(mods() / "a.jar"), "jar");
}

TEST_F(GameContentTest, RemovingMovesTheItemIntoTheTrashAfterTheBackup) {
  write_file(game_dir() / "saves" / "World" / "level.dat", "level");
  EXPECT_EQ(removable_content_path("config/x").error(), kSelectOneItem);
  // A content folder on its own is refused, and so is a path outside the content folders. Only
  // something inside such a folder, like saves\World, can be removed.
  EXPECT_EQ(removable_content_path("saves").error(), kSelectOneItem);
  const Result<fs::path> relative = removable_content_path("saves\\World");
  ASSERT_TRUE(relative.ok()) << relative.error();

  bool item_still_there_at_backup = false;
  ASSERT_TRUE(remove_content(*core, kGameId, *relative, [&] {
                // Looks at the file from within the backup, which proves the order: a backup taken
                // after the move would miss the item.
                item_still_there_at_backup = fs::exists(game_dir() / "saves" / "World" / "level.dat");
                return ok_status();
              }).ok());
  EXPECT_TRUE(item_still_there_at_backup);
  EXPECT_FALSE(fs::exists(game_dir() / "saves" / "World"));
  // Removed content goes to trash/content/<game id>/<one folder per removal>/<item>. The name of
  // the folder in between is not fixed, so the test lists the directory and expects one entry.
  const std::vector<fs::directory_entry> tokens(fs::directory_iterator(data / "trash" / "content" / kGameId),
                                                fs::directory_iterator());
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(testing::read_file(tokens[0].path() / "World" / "level.dat"), "level");

  write_file(game_dir() / "saves" / "Other" / "level.dat", "level");
  core->running.with([](auto& games) { games[kGameId] = model::GameSession{}; });
  // The game is already running, so the refusal comes before the backup. The first removal used a
  // callback that doesn't count, so zero backups speaks for this call alone.
  EXPECT_EQ(remove_content(*core, kGameId, "saves/Other", counting_backup()).error(), kStopGameFirst);
  EXPECT_EQ(backups, 0);
  EXPECT_TRUE(fs::exists(game_dir() / "saves" / "Other" / "level.dat"));
}

TEST_F(GameContentTest, ListingsOfTheGamesFiles) {
  write_file(game_dir() / "resourcepacks" / "Faithful.zip", "zip");
  write_file(game_dir() / "shaderpacks" / "BSL.zip.disabled", "zip");
  // Config files are not content, so this one must be missing from the listing.
  write_file(game_dir() / "config" / "ignored.toml", "");
  // The item keeps its name on disk, suffix included, and the flag is false for the disabled one.
  // The comparison covers order as well: resource packs come before shader packs.
  const std::vector<ContentItem> expected = {{model::ContentKind::kResourcePacks, "Faithful.zip", true},
                                             {model::ContentKind::kShaderPacks, "BSL.zip.disabled", false}};
  EXPECT_EQ(list_content(*core, kGameId).value(), expected);

  // With no report on disk the read succeeds with a JSON null, so callers can tell "no crash" from
  // an error.
  EXPECT_EQ(read_crash_finding(*core, kGameId).value(), nullptr);
  write_file(game_dir() / "logs" / "tolm-crash.json", R"({"code": "TOLM-CRASH-MIXIN"})");
  EXPECT_EQ(read_crash_finding(*core, kGameId).value(), (json{{"code", "TOLM-CRASH-MIXIN"}}));
  ASSERT_TRUE(dismiss_crash_finding(*core, kGameId).ok());
  EXPECT_FALSE(fs::exists(game_dir() / "logs" / "tolm-crash.json"));
  EXPECT_TRUE(dismiss_crash_finding(*core, kGameId).ok()) << "a finding already gone";

  // A missing log reads as empty text, not as a failure, while an unknown game ID is an error.
  EXPECT_EQ(read_game_log(*core, kGameId).value(), "");
  write_file(game_dir() / "logs" / "tolm-latest.log", "line\n");
  EXPECT_EQ(read_game_log(*core, kGameId).value(), "line\n");
  EXPECT_EQ(read_game_log(*core, "nope").error(), "Invalid game ID.");
}

}  // namespace
}  // namespace tolm::library
