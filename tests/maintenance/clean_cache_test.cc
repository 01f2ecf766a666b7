/*
 * Runs `clean_cache` on temporary data directories and checks its effects together: the byte count
 * it returns, the files left on disk and the pending reviews held in the core. Tests that watch
 * the reviews seed two of them first, so a later count of 0 means the cleaning went through and 2
 * means it was refused. The last test touches no disk and checks how a byte count is rounded into
 * the message text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "maintenance/maintenance.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::maintenance {
namespace {
namespace fs = std::filesystem;
using testing::core_with_games;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

// Seeds two entries with differently shaped keys, a bare id and one that begins with `report:`, so
// a cleaning that dropped just one kind would leave a count of 1 and fail both the 0 and the 2
// expected below.
void fill_pending(model::Core& core) {
  core.pending.with([](auto& pending) {
    pending["3f2b8e0c-9a41-4d6e-8c1f-2a7b5d9e0f13"] = {{"source", "pack.mrpack"}};
    pending["report:8c1d"] = {{"preview", true}};
  });
}

size_t pending_count(model::Core& core) {
  return core.pending.with([](const auto& pending) { return pending.size(); });
}

TEST(CleanCache, RemovesImportSourcesAndRuntimeArchivesAndKeepsEverythingElse) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  fill_pending(*core);
  // The text lengths are part of the test: 10 + 5 + 7 + 3 + 3 + 2 = 30, the total expected from
  // the cleaning. Changing a text here changes that number.
  const std::vector<std::pair<std::string, std::string>> removed = {
      {"cache/imports/3f2b8e0c/pack.mrpack", "0123456789"},
      {"cache/imports/a/b/c/deep.bin", "12345"},
      {"cache/runtimes/java-21/runtime.tar.gz", "tarball"},
      {"cache/runtimes/java-17/runtime.zip", "zip"},
      // The staging of a content install that was killed.
      {"cache/content/0c3f9a52-7d41-4b8e-9f20-6a1b3c5d7e9f/0", "jar"},
      {"cache/content/0c3f9a52-7d41-4b8e-9f20-6a1b3c5d7e9f/1.tolm-part", "ja"},
  };
  // Several of these are near misses of the removed paths: the right folder with another file
  // name, or the right name in another folder. `java-21` holds both a removed archive and kept
  // files, so the choice has to be made per file, not per runtime folder.
  const std::vector<std::string> kept = {
      "cache/runtimes/java-21/runtime.json",
      "cache/runtimes/java-21/extracted/bin/java",
      "cache/runtimes/java-21/runtime.tar.tolm-part",  // a resumable download
      "cache/runtimes/java-8/runtime.tar",
      "cache/assets/indexes/19.json",
      "cache/libraries/com/example/lib.jar",
      "cache/versions/1.21.4/1.21.4.json",
      "cache/versions/runtime.zip",  // an archive name outside the runtime folders
      "cache/imports-old/pack.zip",  // a name that only begins like the imports folder
      "cache/manifest.json",
      "games/survival/runtime.zip",
  };
  for (const auto& [path, bytes] : removed) write_file(data / path, bytes);
  for (const std::string& path : kept) write_file(data / path, "kept");

  const Result<uint64_t> cleaned = clean_cache(*core);
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  EXPECT_EQ(*cleaned, 30u);
  for (const auto& [path, bytes] : removed) EXPECT_FALSE(fs::exists(data / path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::is_regular_file(data / path)) << path;
  // Folders emptied by the cleaning stay, but for the staging folders.
  EXPECT_TRUE(fs::is_empty(data / "cache/content"));
  EXPECT_TRUE(fs::is_directory(data / "cache/imports/a/b/c"));
  EXPECT_TRUE(fs::is_directory(data / "cache/runtimes/java-17"));
  EXPECT_EQ(pending_count(*core), 0u);
}

TEST(CleanCache, RefusalsLeaveThePendingReviews) {
  struct Case {
    const char* name;
    std::function<void(const TempDataDir&, const TempDir&, model::Core&)> arrange;
    const char* message;
    bool untouched;  // refused before any file was looked at
  } cases[] = {
      {"a game runs",
       [](const TempDataDir&, const TempDir&, model::Core& core) {
         core.running.with([](auto& running) { running[testing::kGameId] = model::GameSession{.pid = 4242}; });
       },
       "Stop Minecraft before cleaning cached downloads.", true},
      {"a link inside the cache",
       [](const TempDataDir& data, const TempDir& outside, model::Core&) {
         // `pack.zip` lies beside this link. Whether it goes before the link is met is left open,
         // so the case sets `untouched` to false.
         fs::create_directory_symlink(outside.path(), data / "cache/imports/elsewhere");
       },
       "Links and junctions are not permitted here.", false},
      {"the cache is a link",
       [](const TempDataDir& data, const TempDir& outside, model::Core&) {
         // The `pack.zip` written by the loop is deleted here and another is put at the same
         // relative path behind the link. The later `exists` check follows the link, so it shows
         // that the outside file survived.
         fs::remove_all(data / "cache");
         write_file(outside / "imports/pack.zip", "outside");
         fs::create_directory_symlink(outside.path(), data / "cache");
       },
       "Links and junctions are not permitted here.", true},
  };
  for (const Case& c : cases) {
    TempDataDir data;
    TempDir outside;
    auto core = core_with_games(data.path(), {});
    fill_pending(*core);
    write_file(data / "cache/imports/pack.zip", "source");
    // Has to come after the seeding: one case puts a link into `cache/imports`, which must exist
    // by then, and another replaces the whole cache.
    c.arrange(data, outside, *core);
    const Result<uint64_t> cleaned = clean_cache(*core);
    EXPECT_EQ(cleaned.ok() ? "(cleaned)" : cleaned.error(), c.message) << c.name;
    EXPECT_EQ(pending_count(*core), 2u) << c.name;
    if (c.untouched) {
      EXPECT_TRUE(fs::exists(data / "cache/imports/pack.zip")) << c.name;
    }
  }
}

// Only a link stops the cleaning: a FIFO among the import sources goes with them, one elsewhere
// stays, and neither is opened.
TEST(CleanCache, SpecialFilesAreRemovedOrKeptLikeFiles) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  fill_pending(*core);
  write_file(data / "cache/imports/pack.zip", "source");
  ASSERT_EQ(mkfifo((data / "cache/imports/pipe").c_str(), 0600), 0);
  fs::create_directories(data / "cache/assets");
  ASSERT_EQ(mkfifo((data / "cache/assets/pipe").c_str(), 0600), 0);
  const Result<uint64_t> cleaned = clean_cache(*core);
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  // The 6 bytes are those of "source"; the removed FIFO adds nothing to the count.
  EXPECT_EQ(*cleaned, 6u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "cache/imports/pipe")));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(data / "cache/assets/pipe")));
  EXPECT_EQ(pending_count(*core), 0u);
}

// A missing cache is a success with 0 bytes, not an error.
TEST(CleanCache, WithoutACacheFolderRemovesNothing) {
  TempDataDir data;
  auto core = core_with_games(data.path(), {});
  const Result<uint64_t> cleaned = clean_cache(*core);
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  EXPECT_EQ(*cleaned, 0u);
}

// One MB in the message is 1'048'576 bytes. 5'242'879 is one byte short of five of them, so it
// gives 4.
TEST(CacheCleanedMessage, CountsWholeMebibytesRoundedDown) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "Cleared 0 MB of cached downloads. Installed games are retained."},
      {1'048'575, "Cleared 0 MB of cached downloads. Installed games are retained."},
      {1'048'576, "Cleared 1 MB of cached downloads. Installed games are retained."},
      {5'242'880, "Cleared 5 MB of cached downloads. Installed games are retained."},
      {5'242'879, "Cleared 4 MB of cached downloads. Installed games are retained."},
  };
  for (const auto& c : cases) EXPECT_EQ(cache_cleaned_message(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace tolm::maintenance
