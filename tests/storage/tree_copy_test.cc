#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/linux_file_system.h"
#include "storage/storage.h"
#include "support/fault_file_system.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::read_file;
using testing::SmallDisk;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

TEST(WalkTree, RootFirstEachFolderBeforeItsContent) {
  TempDir dir;
  write_file(dir / "a/b/file.txt", "123");
  fs::create_directories(dir / "a/empty");
  fs::create_symlink(dir / "a/b/file.txt", dir / "a/link");
  std::vector<std::string> seen;
  const Status walked = walk_tree(
      dir.path(),
      [&seen](const TreeEntry& entry) -> Status {
        seen.push_back(entry.relative.generic_string());
        if (entry.kind == TreeEntryKind::kFile) {
          EXPECT_EQ(*entry.length(), 3u);
        }
        return ok_status();
      },
      TreeWalkOptions{.links = LinkRule::kSkip});
  ASSERT_TRUE(walked.ok()) << walked.error();
  ASSERT_EQ(seen.size(), 5u);  // the link is left out
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(seen[1], "a");
  auto at = [&seen](const std::string& name) { return std::find(seen.begin(), seen.end(), name) - seen.begin(); };
  EXPECT_LT(at("a/b"), at("a/b/file.txt"));
  EXPECT_LT(at("a/empty"), static_cast<long>(seen.size()));
}

TEST(WalkTree, LinksVisitedWhenAskedAreNamedButNeverEntered) {
  TempDir dir;
  write_file(dir / "outside/secret.txt", "not walked");
  write_file(dir / "root/file.txt", "1");
  fs::create_directory_symlink(dir / "outside", dir / "root/linked-folder");
  std::vector<std::pair<std::string, TreeEntryKind>> seen;
  const Status walked = walk_tree(
      dir / "root",
      [&seen](const TreeEntry& entry) -> Status {
        seen.emplace_back(entry.relative.generic_string(), entry.kind);
        if (entry.kind == TreeEntryKind::kLink) {
          EXPECT_EQ(*entry.length(), 0u);
        }
        return ok_status();
      },
      TreeWalkOptions{.links = LinkRule::kVisit});
  ASSERT_TRUE(walked.ok()) << walked.error();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, TreeEntryKind>>{{"", TreeEntryKind::kFolder},
                                                                      {"file.txt", TreeEntryKind::kFile},
                                                                      {"linked-folder", TreeEntryKind::kLink}}));

  // A root that is itself a link is visited as one.
  std::vector<TreeEntryKind> root_kind;
  ASSERT_TRUE(walk_tree(
                  dir / "root/linked-folder",
                  [&root_kind](const TreeEntry& entry) -> Status {
                    root_kind.push_back(entry.kind);
                    return ok_status();
                  },
                  TreeWalkOptions{.links = LinkRule::kVisit})
                  .ok());
  EXPECT_EQ(root_kind, std::vector<TreeEntryKind>{TreeEntryKind::kLink});
}

TEST(WalkTree, FailuresAndCancellation) {
  TempDir dir;
  write_file(dir / "one", "1");
  write_file(dir / "two", "2");
  fs::create_symlink(dir / "one", dir / "link");
  auto visit_all = [](const TreeEntry&) { return ok_status(); };

  EXPECT_EQ(walk_tree(dir / "missing", visit_all).error(),
            "IO error for operation on " + (dir / "missing").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(walk_tree(dir.path(), visit_all).error(), "Links and junctions are not permitted here.");

  int checks = 0;
  const TreeWalkOptions cancelled{.links = LinkRule::kSkip, .check_cancelled = [&checks]() -> Status {
                                    return ++checks == 3 ? Status(fail("Operation cancelled.")) : ok_status();
                                  }};
  int visits = 0;
  EXPECT_EQ(walk_tree(
                dir.path(),
                [&visits](const TreeEntry&) {
                  ++visits;
                  return ok_status();
                },
                cancelled)
                .error(),
            "Operation cancelled.");
  EXPECT_EQ(visits, 2);
}

TEST(CopyTreeVerified, OverAnOlderCopy) {
  TempDataDir data;
  FaultFileSystem files;
  write_file(data / "source/options.txt", "new options");
  write_file(data / "source/mods/a.jar", std::string(200'000, 'x'));
  fs::create_directories(data / "source/saves/empty");
  write_file(data / "target/options.txt", "old options that were longer");
  write_file(data / "target/only-here.txt", "kept");

  const Status copied = copy_tree_verified(files, data.links(), data / "source", data / "target");
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(read_file(data / "target/options.txt"), "new options");
  EXPECT_EQ(read_file(data / "target/mods/a.jar"), std::string(200'000, 'x'));
  EXPECT_TRUE(fs::is_directory(data / "target/saves/empty"));
  EXPECT_EQ(read_file(data / "target/only-here.txt"), "kept");
  EXPECT_EQ(read_file(data / "source/options.txt"), "new options");
}

// A mod hard-linked between two games: replacing it in one must not change the other, so the
// copy is written beside the target and renamed in, never written through the existing file.
TEST(CopyTreeVerified, ReplacesAHardLinkedTargetWithoutWritingThroughIt) {
  TempDataDir data;
  FaultFileSystem files;
  write_file(data / "source/mods/a.jar", "new mod");
  write_file(data / "other/mods/a.jar", "shared mod");
  fs::create_directories(data / "target/mods");
  fs::create_hard_link(data / "other/mods/a.jar", data / "target/mods/a.jar");

  ASSERT_TRUE(copy_tree_verified(files, data.links(), data / "source", data / "target").ok());
  EXPECT_EQ(read_file(data / "target/mods/a.jar"), "new mod");
  EXPECT_EQ(read_file(data / "other/mods/a.jar"), "shared mod");
  EXPECT_EQ(fs::hard_link_count(data / "other/mods/a.jar"), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "target/mods"), fs::directory_iterator()), 1);
}

TEST(CopyTreeVerified, EmptySourceMakesOnlyTheTarget) {
  TempDataDir data;
  FaultFileSystem files;
  fs::create_directories(data / "source");
  ASSERT_TRUE(copy_tree_verified(files, data.links(), data / "source", data / "target").ok());
  EXPECT_TRUE(fs::is_directory(data / "target"));
  EXPECT_TRUE(fs::is_empty(data / "target"));
}

TEST(CopyTreeVerified, Refusals) {
  TempDataDir data;
  FaultFileSystem files;
  TempDir outside;
  write_file(data / "fifo/a.txt", "a");
  ASSERT_EQ(mkfifo((data / "fifo/pipe").c_str(), 0600), 0);
  write_file(data / "linked/a.txt", "a");
  fs::create_directory_symlink(outside.path(), data / "linked/elsewhere");
  fs::create_directory_symlink(outside.path(), data / "target-link");
  write_file(data / "plain/a.txt", "a");

  // The FIFO is refused instead of blocking the copy forever.
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "fifo", data / "out1").error(), "Unsupported file type.");
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "linked", data / "out2").error(),
            "Links and junctions are not permitted here.");
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "plain", data / "target-link/x").error(),
            "Links and junctions are not permitted here.");
  // A link already standing in the target where a folder or a file of the copy goes.
  write_file(data / "nested/sub/a.txt", "a");
  fs::create_directories(data / "out-folder-link");
  fs::create_directory_symlink(outside.path(), data / "out-folder-link/sub");
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "nested", data / "out-folder-link").error(),
            "Links and junctions are not permitted here.");
  fs::create_directories(data / "out-file-link/sub");
  fs::create_symlink(outside / "victim.txt", data / "out-file-link/sub/a.txt");
  for (const size_t workers : {1u, 4u}) {
    EXPECT_EQ(
        copy_tree_verified(files, data.links(), data / "nested", data / "out-file-link", {.workers = workers}).error(),
        "Links and junctions are not permitted here.")
        << workers;
  }
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "missing", data / "out3").error(),
            "IO error for operation on " + (data / "missing").string() + ": No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // Into itself or a folder of its own: refused at once, nothing made.
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "plain", data / "plain/copy").error(),
            "A folder cannot be copied into itself.");
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "plain", data / "plain/./x/../copy").error(),
            "A folder cannot be copied into itself.");
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "plain", data / "plain").error(),
            "A folder cannot be copied into itself.");
  EXPECT_FALSE(fs::exists(data / "plain/copy"));
  EXPECT_TRUE(copy_tree_verified(files, data.links(), data / "plain", data / "plain-copy").ok());
}

// Links kept as links: each made again with its own target text, whether that target exists, is
// outside the source or is relative, never followed (what one names is neither copied nor
// changed); a root that is itself a link is made again as one.
TEST(CopyTreeVerified, LinksMadeAgainAsLinks) {
  TempDataDir data;
  FaultFileSystem files;
  TempDir outside;
  write_file(outside / "shared/level.dat", "another launcher's world");
  write_file(data / "source/World/level.dat", "level");
  fs::create_directory_symlink(outside / "shared", data / "source/Shared");
  fs::create_symlink("World/level.dat", data / "source/relative");
  fs::create_symlink(data / "nowhere", data / "source/dangling");
  fs::create_directory_symlink(outside / "shared", data / "root-link");
  const TreeCopyOptions keep{.links = LinkCopy::kRecreate};

  const Status copied = copy_tree_verified(files, data.links(), data / "source", data / "target", keep);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(read_file(data / "target/World/level.dat"), "level");
  const struct Case {
    const char* link;
    fs::path target;
  } cases[] = {
      {"target/Shared", outside / "shared"},
      {"target/relative", "World/level.dat"},
      {"target/dangling", data / "nowhere"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::is_symlink(data / c.link)) << c.link;
    EXPECT_EQ(fs::read_symlink(data / c.link), c.target) << c.link;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside / "shared"), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(data / "nowhere"));

  ASSERT_TRUE(copy_tree_verified(files, data.links(), data / "root-link", data / "copied-link", keep).ok());
  EXPECT_TRUE(fs::is_symlink(data / "copied-link"));
  EXPECT_EQ(fs::read_symlink(data / "copied-link"), outside / "shared");

  // Without the option a link still ends the copy.
  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "source", data / "refused").error(),
            "Links and junctions are not permitted here.");
}

// With name_special_files the refusal of a special file names it, before any file is copied when
// many are copied at once.
TEST(CopyTreeVerified, ASpecialFileIsNamed) {
  TempDataDir data;
  FaultFileSystem files;
  write_file(data / "source/a/first.txt", "a");
  ASSERT_EQ(mkfifo((data / "source/b-pipe").c_str(), 0600), 0);
  write_file(data / "source/c/last.txt", "c");
  for (const size_t workers : {1u, 4u}) {
    const fs::path target = data / ("out-" + std::to_string(workers));
    EXPECT_EQ(copy_tree_verified(files, data.links(), data / "source", target,
                                 {.name_special_files = true, .workers = workers})
                  .error(),
              (data / "source/b-pipe").string() + ": Unsupported file type.")
        << workers;
  }
  EXPECT_FALSE(fs::exists(data / "out-4/a/first.txt"));
  EXPECT_FALSE(fs::exists(data / "out-4/c/last.txt"));
}

// Copies made for a batch have their write-back started and wait in the batch, each at its
// place under the target, with the folders of the links and empty folders: one flush then makes
// the whole copy survive a power cut. Copied on many threads the result is the same.
TEST(CopyTreeVerified, CopiesForABatchSurviveAPowerCutOnceItFlushes) {
  for (const size_t workers : {1u, 4u}) {
    TempDataDir data;
    std::vector<fs::path> copied;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "region/r." + std::to_string(i) + ".mca";
      write_file(data / "source" / name, std::string(1000 + i, 'r'));
      copied.push_back(data / "target" / name);
    }
    fs::create_directories(data / "source/empty/inner");
    fs::create_symlink("elsewhere", data / "source/empty/link");
    FaultFileSystem files;
    FlushBatch batch(data.path());
    const Status made = copy_tree_verified(files, data.links(), data / "source", data / "target",
                                           {.links = LinkCopy::kRecreate, .batch = &batch, .workers = workers});
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(batch.size(), copied.size()) << workers;
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(read_file(copied[i]), std::string(1000 + i, 'r')) << workers;
    }
    std::vector<fs::path> names = copied;
    names.insert(names.end(), {data / "target/empty/inner", data / "target/empty/link"});
    EXPECT_EQ(files.lost_in_power_cut(names, data.path()), names) << workers;
    ASSERT_TRUE(batch.flush(files, workers).ok());
    EXPECT_EQ(files.lost_in_power_cut(names, data.path()), std::vector<fs::path>{}) << workers;
  }
}

// A copy that differs from its source, or a disk that fills up mid-copy, ends the copy with its
// own text; the source stays as it was.
TEST(CopyTreeVerified, CorruptCopyAndFullDisk) {
  TempDataDir data;
  write_file(data / "source/options.txt", "options");
  write_file(data / "source/mods/a.jar", std::string(5'000, 'x'));

  FaultFileSystem corrupting;
  corrupting.corrupt_next_copy();
  write_file(data / "out1/options.txt", "older options");
  EXPECT_EQ(copy_tree_verified(corrupting, data.links(), data / "source", data / "out1").error(),
            "Copy verification failed.");
  // The bad copy is removed and the file it was to replace is untouched.
  EXPECT_EQ(read_file(data / "out1/options.txt"), "older options");
  for (const auto& entry : fs::recursive_directory_iterator(data / "out1")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }

  FaultFileSystem full;
  full.no_space_after(100);
  EXPECT_EQ(copy_tree_verified(full, data.links(), data / "source", data / "out2").error(),
            "No space left on device (os error 28)");

  EXPECT_EQ(read_file(data / "source/options.txt"), "options");
  EXPECT_EQ(read_file(data / "source/mods/a.jar"), std::string(5'000, 'x'));
}

// The same on a disk that really fills up, on another file system than the source: the system's
// own text, and no partial temporary left on the full disk.
TEST(CopyTreeVerified, OntoAFullDiskOfItsOwn) {
  SmallDisk disk(256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  TempDataDir data;
  platform::LinuxFileSystem files;
  write_file(data / "source/options.txt", "options");
  write_file(data / "source/mods/a.jar", std::string(1024 * 1024, 'x'));

  EXPECT_EQ(copy_tree_verified(files, data.links(), data / "source", disk / "game").error(),
            "No space left on device (os error 28)");
  for (const auto& entry : fs::recursive_directory_iterator(disk.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  EXPECT_EQ(read_file(data / "source/mods/a.jar"), std::string(1024 * 1024, 'x'));
}

}  // namespace
}  // namespace tolm::storage
