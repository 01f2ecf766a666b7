// The file system's in-place rewrite (shorter content leaves no tail of the old, and neither a
// link nor a special file at the path is written through) and its rename that never replaces
// anything at the target.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/linux/linux_file_system.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(InPlaceWrite, ReplacesTheWholeContentOrCreatesTheFile) {
  testing::TempDir dir;
  LinuxFileSystem files;
  write_file(dir / "pack.png", "a much longer earlier content");
  ASSERT_TRUE(files.write_file_in_place(dir / "pack.png", "new").ok());
  EXPECT_EQ(read_file(dir / "pack.png"), "new");
  ASSERT_TRUE(files.write_file_in_place(dir / "fresh.png", "made").ok());
  EXPECT_EQ(read_file(dir / "fresh.png"), "made");
}

TEST(InPlaceWrite, RefusesALinkAndSpecialFilesWithoutTouchingThem) {
  testing::TempDir dir;
  LinuxFileSystem files;
  write_file(dir / "target.png", "kept");
  fs::create_symlink(dir / "target.png", dir / "link.png");
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* expected;
    int os_error;
  } cases[] = {
      {dir / "link.png", "Too many levels of symbolic links (os error 40)", ELOOP},
      {dir / "pipe.png", "No such device or address (os error 6)", ENXIO},
      {"/dev/null", "Invalid argument (os error 22)", EINVAL},
  };
  for (const auto& c : cases) {
    const Status written = files.write_file_in_place(c.path, "bytes");
    ASSERT_FALSE(written.ok()) << c.path;
    EXPECT_EQ(written.error(), c.expected) << c.path;
    EXPECT_EQ(written.os_error(), c.os_error) << c.path;
  }
  EXPECT_EQ(read_file(dir / "target.png"), "kept");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
}

TEST(RenameNoReplace, MovesOnlyOntoAFreeName) {
  testing::TempDir dir;
  LinuxFileSystem files;
  write_file(dir / "taken", "the user's");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* taken : {"taken", "dangling"}) {
    write_file(dir / "from", "ours");
    const Result<RenameOutcome> renamed = files.rename_no_replace(dir / "from", dir / taken);
    ASSERT_TRUE(renamed.ok()) << taken << ": " << renamed.error();
    EXPECT_EQ(*renamed, RenameOutcome::kTargetExists) << taken;
    EXPECT_EQ(read_file(dir / "from"), "ours") << taken;
  }
  EXPECT_EQ(read_file(dir / "taken"), "the user's");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dangling")));

  const Result<RenameOutcome> moved = files.rename_no_replace(dir / "from", dir / "free");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, RenameOutcome::kMoved);
  EXPECT_EQ(read_file(dir / "free"), "ours");
  EXPECT_FALSE(fs::exists(dir / "from"));

  const Result<RenameOutcome> missing = files.rename_no_replace(dir / "from", dir / "elsewhere");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(missing.os_error(), ENOENT);
}

}  // namespace
}  // namespace tolm::platform
