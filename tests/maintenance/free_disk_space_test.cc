#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "maintenance/maintenance.h"
#include "support/temp_dir.h"

namespace tolm::maintenance {
namespace {
namespace fs = std::filesystem;

// Mount table lines as the kernel writes them; the mount point is the fifth field, with a space
// written as \040 and a backslash as \134.
constexpr const char* kMountTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "30 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/vda2 rw\n"
    "31 30 8:3 / /home/user\\040data rw,relatime - ext4 /dev/vda3 rw\n"
    "32 22 0:40 / /homes rw - tmpfs tmpfs rw\n"
    "33 22 0:41 / /back\\134slash rw - tmpfs tmpfs rw\n"
    "34 22 0:42 / /media/usb rw - vfat /dev/sdb1 rw\n"
    "35 34 0:43 / /media/usb rw - vfat /dev/sdc1 rw\n"
    "short line\n";

TEST(FreeDiskSpace, TheLongestMountPointThatHoldsThePath) {
  const DiskProbe probe{[] { return std::optional<std::string>(kMountTable); },
                        [](const fs::path& mount) -> uint64_t {
                          const std::map<std::string, uint64_t> free = {
                              {"/", 1},      {"/home", 2},        {"/home/user data", 3},
                              {"/homes", 4}, {"/back\\slash", 5}, {"/media/usb", 6}};
                          return free.at(mount.string());
                        }};
  const struct {
    const char* path;
    uint64_t free;
  } cases[] = {
      {"/home/user data/saves", 3},
      {"/home/user data", 3},
      {"/home/user/x", 2},
      {"/home", 2},
      {"/home/", 2},
      {"/homes/x", 4},
      {"/homesick/x", 1},
      {"/home/user data/../other", 2},
      {"/back\\slash/f", 5},
      {"/media/usb/pack.zip", 6},
      {"/", 1},
      {"relative/path", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(free_disk_space(c.path, probe), c.free) << c.path;
}

TEST(FreeDiskSpace, NoTableGivesZero) {
  const DiskProbe unreadable{[] { return std::optional<std::string>(); },
                             [](const fs::path&) -> uint64_t { return 7; }};
  EXPECT_EQ(free_disk_space("/home", unreadable), 0u);
  const DiskProbe empty{[] { return std::optional<std::string>(""); }, [](const fs::path&) -> uint64_t { return 7; }};
  EXPECT_EQ(free_disk_space("/home", empty), 0u);
}

TEST(FreeDiskSpace, ThisSystemAnswersForATemporaryFolder) {
  testing::TempDir dir;
  ASSERT_TRUE(system_disk_probe().mount_table().has_value());
  EXPECT_GT(free_disk_space(dir.path()), 0u);
  EXPECT_EQ(free_disk_space("relative"), 0u);
}

}  // namespace
}  // namespace tolm::maintenance
