// The apply of reviewed imports: where each kind of source lands in the game, the transaction
// and backup it leaves, the checks that refuse it before the game is touched, the files beside
// the backed-up items that its backup keeps, and the repack of wrapped packs.
#include "imports/import_apply.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imports/backups.h"
#include "imports/game_tree.h"
#include "imports/import_fixture.h"
#include "imports/repack_zip.h"
#include "model/progress.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;
using testing::ZipEntry;

// The first six characters, 3f2a91, are the suffix that the world cases below expect on a name
// already taken, so a change here has to be made in those expected names too.
constexpr const char* kToken = "3f2a91c4-5b6d-4e7f-8a9b-0c1d2e3f4a5b";

// GoogleTest builds a new fixture for each TEST_F, but the cases looped over inside one test share
// the same game, backups and source folder. Such a loop either calls reset_game() per case or
// relies on expect_untouched() having shown that the last case changed nothing.
class ApplyTest : public ::testing::Test, public ImportFixture {
 protected:
  // Read from disk at every call, so it shows the state after the latest apply. Text that is not
  // JSON makes json::parse throw, which fails the test.
  json transaction() const { return json::parse(read_file(game() / "transaction.json")); }

  // A finished import: the transaction complete with the one backup made, and no staging left.
  void expect_complete() const {
    // Exactly one backup is demanded, so a test that applies several imports has to call
    // reset_game() between them before using this check. The ASSERT also guards backups[0] below;
    // it returns from this helper, not from the calling test.
    const std::vector<std::string> backups = listed_backups();
    ASSERT_EQ(backups.size(), 1u);
    // The whole object is compared, so a key left over from the applying state, such as "stage" or
    // "restoring", fails here as well as a wrong value. The order of the keys does not matter.
    EXPECT_EQ(transaction(), json({{"backup", backups[0]}, {"schema", 1}, {"state", "complete"}}));
    EXPECT_TRUE(dot_folders(".import-").empty());
    // Every file in the game would survive a power cut, the import's own flushed one by one: the
    // rest of the file system is not waited for.
    std::vector<fs::path> placed;
    // A key of the tree that ends in '/' is a folder; just the files are handed to the power-cut
    // check.
    for (const auto& [path, bytes] : game_state(game())) {
      if (!path.ends_with('/')) placed.push_back(game() / path);
    }
    EXPECT_EQ(files->lost_in_power_cut(placed, dir.path()), std::vector<fs::path>{});
    const std::vector<testing::FaultFileSystem::Call> calls = files->calls();
    // A single file-system-wide sync would also make the check above pass, so its absence is
    // tested separately.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const testing::FaultFileSystem::Call& call) { return call.name == "sync_file_system"; }),
              0);
  }

  // A refused import: nothing in the game changed, no backup, no staging.
  void expect_untouched(const Tree& before) const {
    // The caller has to take `before` after writing the game's files and before the apply. The
    // backup check also means that no earlier import in the same test may have left one.
    EXPECT_EQ(game_state(game()), before);
    EXPECT_TRUE(listed_backups().empty());
    EXPECT_TRUE(dot_folders(".import-").empty());
  }

  // Leaves an empty game folder and no backups folder. The source folder and the state in core are
  // kept, so archives written before the call can be reviewed again.
  void reset_game() {
    fs::remove_all(game());
    fs::remove_all(backups());
    fs::create_directories(game());
  }
};

// In the rows with a root, the expected name is the last component of that root; in those without,
// it is the archive's file name without ".zip", cleaned. The game's own world must keep its
// content whether or not the names collide.
TEST_F(ApplyTest, WorldArchivesLandInSavesUnderTheirOwnCleanedNameAndTheTokensStartOnlyWhenThatIsTaken) {
  struct Case {
    const char* file;
    const char* root;   // the world's folder in the archive
    const char* taken;  // a world the game's saves already hold; "" for none
    const char* expected;
  };
  // Traced: "maps/Sky Island" gives "Sky Island"; "a<b>c" gives "a-b-c"; "CON" is a device name
  // reserved by Windows and gives the default "Imported world". With "Meadow" taken, the first six
  // characters of kToken make it "Meadow-3f2a91", but with just "Meadow-3f2a91" taken the plain
  // "Meadow" is still free and is used.
  const Case cases[] = {
      {"My World.zip", "My World", "", "My World"},
      {"2024-05-01_12-00-00_Meadow.zip", "Meadow", "", "Meadow"},
      {"maps.zip", "maps/Sky Island", "", "Sky Island"},
      {"CON.zip", "", "", "Imported world"},
      {" . ..zip", "w", "", "w"},
      {"a<b>c.zip", "", "", "a-b-c"},
      {"Meadow.zip", "Meadow", "Meadow", "Meadow-3f2a91"},
      {"Meadow.zip", "", "Meadow", "Meadow-3f2a91"},
      {"CON.zip", "", "Imported world", "Imported world-3f2a91"},
      // Another world's name is no reason for a suffix.
      {"Meadow.zip", "Meadow", "Meadow-3f2a91", "Meadow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " taken " + c.taken);
    // Without this, worlds of earlier cases would occupy names and expect_complete() would find
    // more than one backup.
    reset_game();
    write_file(game() / "options.txt", "fov:70");
    // The options file shows that a world import leaves the rest of the game alone. "saves/" is
    // expected from the start because the import has to create it when no world was there.
    Tree expected = {{"saves/", ""}, {"options.txt", "fov:70"}};
    if (*c.taken) {
      const std::string theirs = std::string("saves/") + c.taken;
      write_file(game() / theirs / "level.dat", "theirs");
      expected.insert({{theirs + "/", ""}, {theirs + "/level.dat", "theirs"}});
    }
    // An empty root puts level.dat at the top of the archive; otherwise the entries sit below the
    // root and must lose that prefix on their way into the game.
    const std::string root = *c.root ? std::string(c.root) + "/" : "";
    // One entry is deflated and one stored, so both forms are read. There is no entry for
    // "region/" itself: the folder has to follow from the path of the file in it.
    testing::write_zip(source_dir.path() / c.file, {{.name = root + "level.dat", .data = "level", .deflate = true},
                                                    {.name = root + "region/r.0.0.mca", .data = "region"}});
    // Passing kToken instead of leaving the token to the fixture makes the suffix predictable.
    const Status applied =
        apply(review(source_dir.path() / c.file, "world", {{"worldRoot", c.root}}, std::string(kToken)));
    ASSERT_TRUE(applied.ok()) << applied.error();
    const std::string world = std::string("saves/") + c.expected;
    // The transaction names a backup whose name is not known beforehand, so its text is taken from
    // the game as it is; expect_complete() checks what it says.
    expected.insert({{world + "/", ""},
                     {world + "/level.dat", "level"},
                     {world + "/region/", ""},
                     {world + "/region/r.0.0.mca", "region"},
                     {"transaction.json", read_file(game() / "transaction.json")}});
    EXPECT_EQ(game_state(game()), expected);
    expect_complete();
  }
}

TEST(ImportDestinationName, CleanedCutAndTrimmedOrTheDefault) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The limit is 64 characters, and trimming has to follow the cut: 63 letters plus " b" make 65,
  // the cut leaves 63 letters and a space, and the trim removes that space. Reserved device names
  // count in lower case and with an extension, and a name with nothing left falls back to the
  // default.
  const Case cases[] = {
      {"My World", "My World"},
      {" .Trimmed. ", "Trimmed"},
      {"tab\there|pipe", "tab-here-pipe"},
      {std::string(70, 'a'), std::string(64, 'a')},
      {std::string(63, 'a') + " b", std::string(63, 'a')},
      {"...", "Imported world"},
      {"", "Imported world"},
      {"con", "Imported world"},
      {"LPT1.txt", "Imported world"},
  };
  for (const Case& c : cases) EXPECT_EQ(import_destination_name(c.name), c.expected) << c.name;
}

// Worlds are added under a free name, while other items of the same path are replaced. The
// numbering starts at 2: "Survival" and "Survival (imported 2)" are taken here, so the world lands
// in "Survival (imported 3)".
TEST_F(ApplyTest, ALauncherFolderAddsItsWorldsBesideThoseOfTheSameNameAndReplacesTheRest) {
  const fs::path source = source_dir.path() / "instance";
  write_file(source / "saves/Survival/level.dat", "their survival");
  // A plain file directly in saves is not a world folder and must not reach the game; the tree
  // comparison below would show it.
  write_file(source / "saves/stray.txt", "not a world");
  write_file(source / "mods/a.jar", "their a");
  write_file(source / "options.txt", "fov:90");
  // The versions folder and the account file are in the source to show that a launcher import
  // picks what it copies rather than taking the whole folder.
  write_file(source / "versions/1.21.4/1.21.4.json", R"({"id":"1.21.4"})");
  write_file(source / "accounts.json", "secret");
  write_file(game() / "saves/Survival/level.dat", "ours");
  write_file(game() / "saves/Survival (imported 2)/level.dat", "ours 2");
  write_file(game() / "mods/a.jar", "our a");
  // Limited to item_names(), which keeps the transaction.json that the apply writes out of the
  // comparison.
  const Tree before = tree_of(game(), item_names());
  const Tree source_before = tree_of(source);

  const Status applied = apply(review(source, "launcher"));
  ASSERT_TRUE(applied.ok()) << applied.error();
  // Starting from the old state means that both existing worlds must survive unchanged; the
  // assignment to "mods/a.jar" stands for the one file that is replaced.
  Tree expected = before;
  expected["saves/Survival (imported 3)/"] = "";
  expected["saves/Survival (imported 3)/level.dat"] = "their survival";
  expected["mods/a.jar"] = "their a";
  expected["options.txt"] = "fov:90";
  EXPECT_EQ(tree_of(game(), item_names()), expected);
  // The comparison above covers the item_names() entries alone, so these two are looked up on
  // disk.
  EXPECT_FALSE(fs::exists(game() / "versions"));
  EXPECT_FALSE(fs::exists(game() / "accounts.json"));
  expect_complete();
  // The replaced mod is in the backup; the source is as it was.
  EXPECT_EQ(tree_of(backups() / listed_backups()[0], item_names()), before);
  EXPECT_EQ(tree_of(source), source_before);
}

TEST_F(ApplyTest, TwoWorldsOfALauncherFolderNeverShareTheNameOneOfThemIsGiven) {
  // "Survival" becomes "Survival (imported 2)", which the game lacks but the source's next world
  // holds: each world keeps a folder of its own, and neither gains the other's files.
  const fs::path source = source_dir.path() / "instance";
  write_file(source / "saves/Survival/level.dat", "their survival");
  write_file(source / "saves/Survival/region/r.0.0.mca", "their region");
  write_file(source / "saves/Survival (imported 2)/level.dat", "their second");
  write_file(game() / "saves/Survival/level.dat", "ours");

  const Status applied = apply(review(source, "launcher"));
  ASSERT_TRUE(applied.ok()) << applied.error();
  // The number is appended to the full name, not counted up within it: by the time the second
  // world is placed, "Survival (imported 2)" belongs to the first, so it becomes "Survival
  // (imported 2) (imported 2)". Had the two been merged, "their second" would stand beside the
  // first world's region folder.
  EXPECT_EQ(tree_of(game() / "saves"), (Tree{{"Survival/", ""},
                                             {"Survival/level.dat", "ours"},
                                             {"Survival (imported 2)/", ""},
                                             {"Survival (imported 2)/level.dat", "their survival"},
                                             {"Survival (imported 2)/region/", ""},
                                             {"Survival (imported 2)/region/r.0.0.mca", "their region"},
                                             {"Survival (imported 2) (imported 2)/", ""},
                                             {"Survival (imported 2) (imported 2)/level.dat", "their second"}}));
  expect_complete();
}

// config/x.toml comes from three places: the download, overrides and client-overrides. The
// expected content shows the order of precedence, with client-overrides last and winning.
TEST_F(ApplyTest, PackOverridesWinOverDownloadsAndOptionalClientFilesAreLeftOut) {
  const PackFile mod = pack_file("mods/a.jar", "jar a");
  PackFile optional = pack_file("mods/optional.jar", "optional");
  // The env entry decides whether a file is installed: both "optional" and "unsupported" on the
  // client side leave it out, even though its download would succeed.
  optional.entry["env"]["client"] = "optional";
  PackFile unsupported = pack_file("mods/server-only.jar", "server");
  unsupported.entry["env"]["client"] = "unsupported";
  const PackFile config = pack_file("config/x.toml", "downloaded");
  const PackFile nested = pack_file("mods/sub/b.jar", "jar b");
  const std::string token = review_pack("pack.mrpack", {mod, optional, unsupported, config, nested},
                                        {{"overrides/config/x.toml", "overrides"},
                                         {"client-overrides/config/x.toml", "client overrides"},
                                         {"overrides/config/y.toml", "y"},
                                         {"overrides/options.txt", "fov:80"}});
  // The game already has this file, so the pack's override has to replace it and not just fill a
  // gap.
  write_file(game() / "options.txt", "fov:70");

  const Status applied = apply(token);
  ASSERT_TRUE(applied.ok()) << applied.error();
  const Tree expected = {{"mods/", ""},          {"mods/a.jar", "jar a"},
                         {"mods/sub/", ""},      {"mods/sub/b.jar", "jar b"},
                         {"config/", ""},        {"config/x.toml", "client overrides"},
                         {"config/y.toml", "y"}, {"options.txt", "fov:80"}};
  EXPECT_EQ(tree_of(game(), item_names()), expected);
  expect_complete();
  // Leaving a file out means that it is not even requested; fetching it and dropping it later
  // would fail here. The required mod is fetched exactly once.
  EXPECT_TRUE(services.requests("cdn.modrinth.com", "/data/AAAA/versions/1/optional.jar").empty());
  EXPECT_TRUE(services.requests("cdn.modrinth.com", "/data/AAAA/versions/1/server-only.jar").empty());
  EXPECT_EQ(services.requests("cdn.modrinth.com", "/data/AAAA/versions/1/a.jar").size(), 1u);
  // The final message can still be read after the apply has returned.
  EXPECT_EQ(core->operation.with([](const auto& op) { return op->message; }), kImportComplete);
}

// The review of each pack goes through; the refusal comes from the apply, which has to reach it
// before making a backup or a staging folder that stays.
TEST_F(ApplyTest, RefusedPacksStopBeforeTheGameIsTouched) {
  PackFile elsewhere = pack_file("mods/a.jar", "a");
  // None of the three is acceptable: another host, a value that is not a string, and the right
  // host with a port written out, even though 443 is the default for https.
  elsewhere.entry["downloads"] = {"https://example.com/a.jar", 7, "https://cdn.modrinth.com:443/a.jar"};
  PackFile unhashed = pack_file("mods/b.jar", "b");
  // The file keeps its other fields, so the missing SHA-512 alone is what refuses the pack.
  unhashed.entry["hashes"].erase("sha512");
  struct Case {
    std::vector<PackFile> files;
    std::vector<std::pair<std::string, std::string>> overrides;
    std::string expected;
    bool downloads;  // whether a file of the pack may be fetched first
  };
  // One forbidden path refuses the whole pack, also when the entry beside it is harmless and also
  // from client-overrides. In the last case the valid c.jar comes before the file without a hash,
  // so it may have been fetched by the time the pack is refused.
  const Case cases[] = {
      {{pack_file("mods/a.jar", "a")},
       {{"overrides/versions/1.21/1.21.json", "{}"}},
       "This pack's overrides include \"versions/1.21/1.21.json\", which TOLM never lets a pack change.",
       false},
      {{pack_file("mods/a.jar", "a")},
       {{"overrides/config/ok.toml", "ok"}, {"client-overrides/mods/run.exe", "MZ"}},
       "This pack's overrides include \"mods/run.exe\", which TOLM never lets a pack change.",
       false},
      {{elsewhere}, {}, "No allowed file download", false},
      {{pack_file("mods/c.jar", "c"), unhashed}, {}, "Pack SHA-512 missing", true},
  };
  write_file(game() / "mods/old.jar", "old");
  const Tree before = game_state(game());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Requests add up over the cases, so each one is measured against the count at its own start.
    const size_t cdn_before = cdn_requests();
    const Status applied = apply(review_pack("pack.mrpack", c.files, c.overrides));
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), c.expected);
    // Overrides and download addresses have to be checked before the first request. Where a
    // download is allowed, nothing is claimed about the count, since it may or may not happen.
    if (!c.downloads) {
      EXPECT_EQ(cdn_requests(), cdn_before);
    }
    // Since this proves that the game is unchanged, the next case can use the same `before`
    // without a reset.
    expect_untouched(before);
  }
}

TEST_F(ApplyTest, ASourceThatChangedOrVanishedSinceReviewIsRefusedWithoutABackup) {
  write_file(game() / "mods/old.jar", "old");
  const Tree before = game_state(game());
  const fs::path file = source_dir.path() / "mod.jar";
  const fs::path folder = source_dir.path() / "instance";
  struct Case {
    const char* label;
    // Run inside the loop, just before its apply, so the cases do not disturb each other's source.
    // It returns the token of a review that no longer matches what is on disk.
    std::function<std::string()> prepare;  // reviews, then changes the source
    std::string expected;
  };
  const Case cases[] = {
      {"one byte of a file",
       [&] {
         testing::write_zip(file, {{.name = "fabric.mod.json", .data = "{}"}});
         const std::string token = review(file, "mod");
         std::string bytes = read_file(file);
         // Flipping one bit keeps the file's length, so the change can't be noticed by size; the
         // content itself has to be compared.
         bytes[bytes.size() / 2] ^= 1;
         write_file(file, bytes);
         return token;
       },
       "The source changed since review. Inspect it again."},
      {"a file in a folder",
       [&] {
         write_file(folder / "mods/a.jar", "a");
         const std::string token = review(folder, "launcher");
         // Again the same length, "a" against "b", this time for a file inside a reviewed folder.
         write_file(folder / "mods/a.jar", "b");
         return token;
       },
       "The source folder changed since review. Inspect it again."},
      {"a vanished folder",
       [&] {
         write_file(folder / "mods/a.jar", "a");
         const std::string token = review(folder, "launcher");
         fs::remove_all(folder);
         return token;
       },
       kSourceGone},
      {"a vanished file",
       [&] {
         testing::write_zip(file, {{.name = "fabric.mod.json", .data = "{}"}});
         const std::string token = review(file, "mod");
         fs::remove(file);
         return token;
       },
       kSourceGone},
      {"a kind the apply does not know",
       [&] {
         // The source is unchanged here: the refusal comes from the kind alone, which the
         // fixture's review takes as given.
         write_file(file, "x");
         return review(file, "datapack");
       },
       "Unsupported import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Status applied = apply(c.prepare());
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), c.expected);
    expect_untouched(before);
    // Gives the next folder case a fresh start. For the cases that made no folder, or removed it
    // themselves, remove_all does nothing and reports no error.
    fs::remove_all(folder);
  }
}

// A successful apply uses up its token, and the second try must stop before another backup is
// made, hence the count that stays at one.
TEST_F(ApplyTest, AReviewIsAppliedOnceAndARunningGameIsRefused) {
  testing::write_zip(source_dir.path() / "mod.jar", {{.name = "fabric.mod.json", .data = "{}"}});
  const std::string token = review(source_dir.path() / "mod.jar", "mod");
  ASSERT_TRUE(apply(token).ok());
  const Status again = apply(token);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Import review expired. Inspect the source again.");
  EXPECT_EQ(listed_backups().size(), 1u);

  // A session entered under the game's id is what makes it count as running. The apply that
  // follows gets a new review, so the refusal can't come from a spent token.
  core->running.with([](auto& games) { games[testing::kGameId] = model::GameSession{}; });
  const Status running = apply(review(source_dir.path() / "mod.jar", "mod"));
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.error(), "Stop this game before changing its files.");
  EXPECT_EQ(listed_backups().size(), 1u);
}

TEST_F(ApplyTest, AGameThatAnImportOrRestoreLeftHalfWayTakesNoNewImport) {
  testing::write_zip(source_dir.path() / "mod.jar", {{.name = "fabric.mod.json", .data = "{}"}});
  struct Case {
    std::string transaction;
    std::string expected;  // empty: the import goes through
  };
  // The "restoring" key tells the two kinds of interruption apart, and the message has to name the
  // backup in that key (aaaaaaaa), not the one under "backup" (bbbbbbbb). A complete transaction
  // is the normal trace of an earlier import and blocks nothing.
  const Case cases[] = {
      {R"({"backup":"20250102-030405-aaaaaaaa","schema":1,"stage":"s","state":"applying"})",
       "An interrupted import needs recovery. Restore the pre-import backup before playing."},
      {R"({"backup":"20250102-030405-bbbbbbbb","restoring":"20250102-030405-aaaaaaaa","schema":1,"state":"applying"})",
       "A restore was interrupted. Restore backup 20250102-030405-aaaaaaaa again before playing."},
      {R"({"backup":"20250102-030405-aaaaaaaa","schema":1,"state":"complete"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transaction);
    reset_game();
    write_file(game() / "transaction.json", c.transaction);
    // Taken with transaction.json in place, so expect_untouched() also proves that the record
    // needed for recovery is neither removed nor rewritten.
    const Tree before = game_state(game());
    const Status applied = apply(review(source_dir.path() / "mod.jar", "mod"));
    if (c.expected.empty()) {
      ASSERT_TRUE(applied.ok()) << applied.error();
      expect_complete();
      continue;
    }
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(), c.expected);
    expect_untouched(before);
  }
}

TEST_F(ApplyTest, AnApplyTakesAwayWhatKilledBackupsRestoresAndImportsOfTheGameLeft) {
  // Staging of another import, under a different id than the one applied below. expect_complete()
  // covers its removal, as it accepts no folder starting with ".import-".
  write_file(game() / ".import-6c0bd5e8-62a4-4fd4-b4a4-1cb6d2e1e0a1/mods/x.jar", "staged");
  write_file(game() / ".restore-20250102-030405-cccccccc/saves/W/level.dat", "staged");
  write_file(game() / "transaction.6c0bd5e8-62a4-4fd4-b4a4-1cb6d2e1e0a1.tmp", "{}");
  // There is no backup.json in this folder, unlike in a finished backup. The check at the end
  // looks at the disk, because being left out of the list would not prove that it was deleted.
  write_file(backups() / "20250102-030405-dddddddd/saves/W/level.dat", "unfinished");
  testing::write_zip(source_dir.path() / "mod.jar", {{.name = "fabric.mod.json", .data = "{}"}});
  ASSERT_TRUE(apply(review(source_dir.path() / "mod.jar", "mod")).ok());
  expect_complete();
  EXPECT_TRUE(dot_folders(".restore-").empty());
  EXPECT_FALSE(fs::exists(game() / "transaction.6c0bd5e8-62a4-4fd4-b4a4-1cb6d2e1e0a1.tmp"));
  EXPECT_FALSE(fs::exists(backups() / "20250102-030405-dddddddd"));
}

// The first file is served normally and the second is held open, so the cancel arrives when part
// of the pack has already been fetched. That part must not remain as staging either.
TEST_F(ApplyTest, ACancelWhileAPackFileDownloadsEndsWithoutABackup) {
  const PackFile first = pack_file("mods/a.jar", "a");
  const PackFile held = pack_file("mods/big.jar", std::string(200'000, 'b'));
  const std::string token = review_pack("pack.mrpack", {first, held}, {});
  // Shared, because both the server that holds the download and this test use the latch.
  auto latch = std::make_shared<testing::Latch>();
  providers.serve_held_download(held.entry["downloads"][0], held.bytes, latch, 1000);
  const Tree before = game_state(game());

  Status applied = ok_status();
  // apply() blocks until the import ends, so it runs in a thread of its own while the test cancels
  // it. `applied` is written there and read here only after join(), which orders the two.
  std::thread job([&] { applied = apply(token); });
  ASSERT_TRUE(latch->wait_until_reached());
  // Set after the download was reached and before the latch opens: earlier, the apply could stop
  // before downloading; later, the download could finish first.
  core->cancel = true;
  latch->open();
  job.join();
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error(), model::kCancelled);
  expect_untouched(before);
}

TEST_F(ApplyTest, FilesAPackPlacesBesideTheBackedUpItemsAreInItsBackupAndItsRestoreUndoesThem) {
  const PackFile mod = pack_file("mods/a.jar", "jar a");
  // Two of these replace files of the player and one, kubejs/new.js, has no counterpart in the
  // game. Undoing the import therefore takes both kinds of work: putting files back and deleting
  // one.
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"overrides/defaultconfigs/x.toml", "pack x"},
      {"overrides/kubejs/startup_scripts/main.js", "pack script"},
      {"overrides/kubejs/new.js", "new script"}};
  const auto player_files = [this] {
    write_file(game() / "defaultconfigs/x.toml", "player x");
    write_file(game() / "kubejs/startup_scripts/main.js", "player script");
    write_file(game() / "mods/old.jar", "old");
  };
  // Used after the explicit restore and after the failed import, since both have to end in the
  // same state. The files the pack added must be gone, not just the replaced ones put back.
  const auto expect_player_files = [this] {
    EXPECT_EQ(read_file(game() / "defaultconfigs/x.toml"), "player x");
    EXPECT_EQ(read_file(game() / "kubejs/startup_scripts/main.js"), "player script");
    EXPECT_FALSE(fs::exists(game() / "kubejs/new.js"));
    EXPECT_FALSE(fs::exists(game() / "mods/a.jar"));
    EXPECT_EQ(read_file(game() / "mods/old.jar"), "old");
  };

  // A complete import: its backup holds the player's files it replaced and names the one it added.
  player_files();
  ASSERT_TRUE(apply(review_pack("pack.mrpack", {mod}, overrides)).ok());
  const std::string backup = listed_backups()[0];
  EXPECT_EQ(read_file(game() / "defaultconfigs/x.toml"), "pack x");
  EXPECT_EQ(read_file(game() / "kubejs/new.js"), "new script");
  // The list has three paths but the "outside" folder below holds two files: kubejs/new.js is
  // named without a copy because there was nothing to keep. mods/a.jar is not listed, as mods
  // belongs to the items that the backup holds anyway.
  EXPECT_EQ(json::parse(read_file(backups() / backup / "backup.json"))["outside"],
            json({"defaultconfigs/x.toml", "kubejs/new.js", "kubejs/startup_scripts/main.js"}));
  EXPECT_EQ(tree_of(backups() / backup / "outside"), Tree({{"defaultconfigs/", ""},
                                                           {"defaultconfigs/x.toml", "player x"},
                                                           {"kubejs/", ""},
                                                           {"kubejs/startup_scripts/", ""},
                                                           {"kubejs/startup_scripts/main.js", "player script"}}));
  EXPECT_TRUE(dot_folders(".before-import-").empty());
  // Restoring that backup undoes the whole import.
  const Status restored = restore_backup(imports, *core, testing::kGameId, backup);
  ASSERT_TRUE(restored.ok()) << restored.error();
  expect_player_files();

  // A move into the game that fails puts everything back the same way.
  reset_game();
  player_files();
  // The first token is used up, so the same pack needs a new review.
  const std::string token = review_pack("pack.mrpack", {mod}, overrides);
  // Just the next rename onto this path fails, so the restore that the apply then runs is able to
  // move files. EBUSY is error 16 on Linux, the number in the expected message.
  files->fail_next_rename_onto(EBUSY, game() / "mods/a.jar");
  const Status failed = apply(token);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Import failed; original content restored. Device or resource busy (os error 16)");
  expect_player_files();
  // The import's backup and the restore's safety backup; the restored form names the first.
  const std::vector<std::string> backups = listed_backups();
  ASSERT_EQ(backups.size(), 2u);
  const std::string restored_from = transaction().value("restoredFrom", "");
  // Which of the two is listed first is left open: both may be made within the same second, so the
  // time in their names need not tell them apart.
  EXPECT_TRUE(restored_from == backups[0] || restored_from == backups[1]) << restored_from;
  EXPECT_EQ(transaction().value("state", ""), "complete");
  EXPECT_TRUE(dot_folders(".import-").empty());
  EXPECT_TRUE(dot_folders(".before-import-").empty());
}

TEST_F(ApplyTest, AWrappedResourcePackIsInstalledWithItsContentAtTheRoot) {
  const fs::path source = source_dir.path() / "Faithful.zip";
  // With "Faithful" as the root, its prefix is cut from the names, the entry for the folder itself
  // has no name left and disappears, and readme.txt, which lies outside it, is dropped.
  testing::write_zip(source, {{.name = "Faithful/"},
                              {.name = "Faithful/pack.mcmeta", .data = R"({"pack":{}})", .deflate = true},
                              {.name = "Faithful/assets/"},
                              {.name = "Faithful/assets/x.png", .data = std::string(5000, 'p'), .deflate = true},
                              {.name = "readme.txt", .data = "outside"}});
  ASSERT_TRUE(apply(review(source, "resource", {{"wrapRoot", "Faithful"}})).ok());
  expect_complete();

  const fs::path installed = game() / "resourcepacks/Faithful.zip";
  int error = 0;
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening, so a repacked archive
  // with contradictory headers fails here.
  zip_t* archive = zip_open(installed.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const zip_uint64_t at = static_cast<zip_uint64_t>(i);
    names.emplace_back(zip_get_name(archive, at, 0));
    zip_uint8_t host = 0;
    zip_uint32_t attributes = 0;
    ASSERT_EQ(zip_file_get_external_attributes(archive, at, 0, &host, &attributes), 0);
    EXPECT_EQ(host, ZIP_OPSYS_UNIX);
    // For the Unix host, the upper 16 bits hold the file mode: 040755 is a folder with rwxr-xr-x,
    // 0100644 a regular file with rw-r--r--.
    EXPECT_EQ(attributes >> 16, names.back().ends_with('/') ? 040755u : 0100644u) << names.back();
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, at, 0, &stat), 0);
    // Folder entries carry no data, so their compression method is not checked.
    if (!names.back().ends_with('/')) {
      EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << names.back();
    }
  }
  EXPECT_EQ(names, std::vector<std::string>({"pack.mcmeta", "assets/", "assets/x.png"}));
  zip_file_t* entry = zip_fopen(archive, "assets/x.png", 0);
  ASSERT_NE(entry, nullptr);
  // The buffer is larger than the 5000 bytes expected, so an entry that came out too long would
  // show up and not be cut to fit.
  std::string bytes(6000, '\0');
  bytes.resize(static_cast<size_t>(zip_fread(entry, bytes.data(), bytes.size())));
  EXPECT_EQ(bytes, std::string(5000, 'p'));
  zip_fclose(entry);
  zip_discard(archive);
}

// Finder's "Compress" adds a "__MACOSX" folder and ".DS_Store" files: the review looks past them
// and the import leaves them out.
TEST_F(ApplyTest, ArchivesZippedOnMacosAreReviewedAndImportedWithoutTheirMetadata) {
  const fs::path pack = source_dir.path() / "MyPack.zip";
  testing::write_zip(pack, {{.name = "MyPack/"},
                            {.name = "MyPack/pack.mcmeta", .data = R"({"pack":{}})"},
                            {.name = "MyPack/.DS_Store", .data = "view settings"},
                            {.name = "MyPack/assets/"},
                            {.name = "MyPack/assets/x.png", .data = "png"},
                            {.name = "__MACOSX/"},
                            {.name = "__MACOSX/MyPack/"},
                            {.name = "__MACOSX/MyPack/._pack.mcmeta", .data = "resource fork"}});
  // The real inspection runs here, where other tests state the kind and the meta themselves: the
  // kind and the wrapping folder have to be found although "__MACOSX" is a second folder at the
  // top.
  const Result<json> pack_review = inspect_import(imports, *core, testing::kGameId, pack.string());
  ASSERT_TRUE(pack_review.ok()) << pack_review.error();
  EXPECT_EQ((*pack_review)["kind"], "resource");
  EXPECT_EQ((*pack_review)["meta"]["wrapRoot"], "MyPack");
  ASSERT_TRUE(apply((*pack_review)["token"]).ok());
  int error = 0;
  zip_t* archive = zip_open((game() / "resourcepacks/MyPack.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(archive);
  EXPECT_EQ(names, std::vector<std::string>({"pack.mcmeta", "assets/", "assets/x.png"}));

  reset_game();
  const fs::path world = source_dir.path() / "Island.zip";
  // The metadata sits at three levels: in the world's root, in its region folder and in the
  // separate "__MACOSX" tree. The world must still be recognised by Island/level.dat and named
  // after its folder.
  testing::write_zip(world, {{.name = "Island/level.dat", .data = "level"},
                             {.name = "Island/.DS_Store", .data = "view settings"},
                             {.name = "Island/region/.DS_Store", .data = "view settings"},
                             {.name = "Island/region/r.0.0.mca", .data = "region"},
                             {.name = "__MACOSX/Island/._level.dat", .data = "resource fork"}});
  const Result<json> world_review = inspect_import(imports, *core, testing::kGameId, world.string());
  ASSERT_TRUE(world_review.ok()) << world_review.error();
  EXPECT_EQ((*world_review)["kind"], "world");
  ASSERT_TRUE(apply((*world_review)["token"]).ok());
  const std::string saved = "saves/Island";
  EXPECT_EQ(tree_of(game(), {"saves"}), (Tree{{"saves/", ""},
                                              {saved + "/", ""},
                                              {saved + "/level.dat", "level"},
                                              {saved + "/region/", ""},
                                              {saved + "/region/r.0.0.mca", "region"}}));
}

// Calls repack_zip directly, without a game or a review, on archives whose headers contradict
// their data or whose names climb out of the root.
TEST(RepackZip, EntriesThatLieAboutTheirDataAreRefusedAndTheTargetDropped) {
  testing::TempDir dir;
  // A million zeros deflate to very little, so the entry is small in the archive but far exceeds
  // the 100 bytes it declares once inflated.
  const std::string zeros(1'000'000, '\0');
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string expected;
  };
  // The size is wrong in both directions, 1,000,000 bytes against 100 and 3 against 10, and the
  // checksum case has the right size, so neither check can stand in for the other. "P/../x.bin"
  // starts with the root yet leads out of it.
  const Case cases[] = {
      {"inflates past its size",
       {{.name = "P/pack.mcmeta", .data = "{}"},
        {.name = "P/bomb.bin", .data = zeros, .deflate = true, .declared_size = 100}},
       "Archive entry size does not match its metadata."},
      {"ends before its size",
       {{.name = "P/short.bin", .data = "abc", .declared_size = 10}},
       "Archive entry size does not match its metadata."},
      {"another checksum", {{.name = "P/x.bin", .data = "data", .deflate = true, .crc = 1234}}, "Invalid checksum"},
      {"a way out", {{.name = "P/../x.bin", .data = "x"}}, "Unsafe archive path."},
  };
  platform::LinuxFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::write_zip(dir.path() / "source.zip", c.entries);
    const Status repacked = repack_zip(files, dir.path() / "source.zip", dir.path() / "target.zip", "P");
    ASSERT_FALSE(repacked.ok());
    EXPECT_EQ(repacked.error(), c.expected);
    // In the first case a valid pack.mcmeta precedes the bad entry, so a target that was already
    // begun has to be removed too.
    EXPECT_FALSE(fs::exists(dir.path() / "target.zip"));
  }
  write_file(dir.path() / "plain.txt", "not a zip");
  // Text with no ZIP structure is refused as an archive, with a message of its own, before any
  // entry comes into question.
  EXPECT_EQ(repack_zip(files, dir.path() / "plain.txt", dir.path() / "target.zip", "P").error(),
            "This is not a valid ZIP archive.");
}

}  // namespace
}  // namespace tolm::imports
