// The in-place rewrite of a file: shorter content leaves no tail of the old, and neither a link
// nor a special file at the path is written through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix_file.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(InPlaceWrite, ReplacesTheWholeContentOrCreatesTheFile) {
  testing::TempDir dir;
  write_file(dir / "pack.png", "a much longer earlier content");
  ASSERT_TRUE(write_in_place_no_follow(dir / "pack.png", "new").ok());
  EXPECT_EQ(read_file(dir / "pack.png"), "new");
  ASSERT_TRUE(write_in_place_no_follow(dir / "fresh.png", "made").ok());
  EXPECT_EQ(read_file(dir / "fresh.png"), "made");
}

TEST(InPlaceWrite, RefusesALinkAndSpecialFilesWithoutTouchingThem) {
  testing::TempDir dir;
  write_file(dir / "target.png", "kept");
  fs::create_symlink(dir / "target.png", dir / "link.png");
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const struct {
    fs::path path;
    const char* expected;
  } cases[] = {
      {dir / "link.png", "Too many levels of symbolic links (os error 40)"},
      {dir / "pipe.png", "No such device or address (os error 6)"},
      {"/dev/null", "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    const Status written = write_in_place_no_follow(c.path, "bytes");
    EXPECT_EQ(written.ok() ? "(ok)" : written.error(), c.expected) << c.path;
  }
  EXPECT_EQ(read_file(dir / "target.png"), "kept");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
}

}  // namespace
}  // namespace tolm::platform
