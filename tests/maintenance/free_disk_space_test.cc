#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/maintenance.h"
#include "support/temp_dir.h"

namespace tolm::maintenance {
namespace {
namespace fs = std::filesystem;

// The disk is asked of the path itself, or of its nearest existing ancestor while it does not
// exist yet; never of a mount point matched on paper, which a link on the way would defeat
// (a destination linked to a small disk was measured on the root disk).
TEST(FreeDiskSpace, AskedOfTheNearestExistingPath) {
  testing::TempDir dir;
  fs::create_directories(dir / "small-disk/games");
  fs::create_directory_symlink(dir / "small-disk", dir / "linked");
  std::vector<fs::path> asked;
  const DiskProbe probe{[&asked](const fs::path& path) -> uint64_t {
    asked.push_back(path);
    return 42;
  }};
  const struct {
    fs::path path;
    fs::path asked;  // empty: the disk is not asked
    uint64_t free;
  } cases[] = {
      {dir / "small-disk/games", dir / "small-disk/games", 42},
      {dir / "small-disk/not/yet/there", dir / "small-disk", 42},
      {dir / "linked/tolm-data", dir / "linked", 42},
      {dir / "linked/games/new", dir / "linked/games", 42},
      {"/", "/", 42},
      {"relative/path", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    asked.clear();
    EXPECT_EQ(free_disk_space(c.path, probe), c.free) << c.path;
    EXPECT_EQ(asked, c.asked.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{c.asked}) << c.path;
  }
}

TEST(FreeDiskSpace, ThisSystemAnswersForATemporaryFolder) {
  testing::TempDir dir;
  EXPECT_GT(free_disk_space(dir.path()), 0u);
  EXPECT_GT(free_disk_space(dir / "not/yet/there"), 0u);
  EXPECT_EQ(free_disk_space("relative"), 0u);
}

}  // namespace
}  // namespace tolm::maintenance
