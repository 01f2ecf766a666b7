#include "launchers/launcher_roots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolm::launchers {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(ReadCfgValue, ReadsTheFirstMatchingKeyOfASettingsText) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"InstanceDir=inst\r\nname=x\r\n", "InstanceDir", "inst"},
      {"name=x\r\n", "name", "x"},
      {"  name  =  \"My Pack\"  \n", "name", "My Pack"},
      {"name=\"\"quoted\"\"\n", "name", "quoted"},
      {"=x\nname=y\n", "name", "y"},
      {"=x\n", "", "x"},
      {"Name=upper\nname=lower\n", "name", "lower"},
      {"NAME=upper\n", "name", std::nullopt},
      {"name\nother=1\n", "name", std::nullopt},
      {"name=a=b\n", "name", "a=b"},
      {"name=first\nname=second\n", "name", "first"},
      {"name=", "name", ""},
      {"", "name", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_cfg_value(c.text, c.key), c.value) << c.text;
  }
}

TEST(ReadInstanceDirSetting, UsesTheSettingOrInstancesBesideTheSettingsFile) {
  TempDir root;
  const fs::path relative = root / "relative";
  write_file(relative / "prismlauncher.cfg", "[General]\r\nInstanceDir=inst\r\n");
  EXPECT_EQ(read_instance_dir_setting(relative, "prismlauncher.cfg"), relative / "inst");

  const fs::path absolute = root / "absolute";
  write_file(absolute / "multimc.cfg", "InstanceDir=" + (root / "elsewhere").string() + "\n");
  EXPECT_EQ(read_instance_dir_setting(absolute, "multimc.cfg"), root / "elsewhere");

  const fs::path oversized = root / "oversized";
  write_file(oversized / "multimc.cfg", "InstanceDir=big\n" + std::string(1'048'577, '#'));
  EXPECT_EQ(read_instance_dir_setting(oversized, "multimc.cfg"), oversized / "instances");

  EXPECT_EQ(read_instance_dir_setting(root / "missing", "multimc.cfg"), root / "missing/instances");

  // A settings file that a link leads to is not read.
  const fs::path linked = root / "linked";
  fs::create_directories(linked);
  fs::create_symlink(relative / "prismlauncher.cfg", linked / "prismlauncher.cfg");
  EXPECT_EQ(read_instance_dir_setting(linked, "prismlauncher.cfg"), linked / "instances");
}

TEST(FindLauncherRoots, WindowsPlacesFirstThenTheLinuxOnesInOrder) {
  TempDir home;
  LauncherFolders folders;
  folders.home = home.path().string();
  const fs::path h = home.path();
  const std::vector<fs::path> linux_roots = {
      h / ".local/share/PrismLauncher/instances",
      h / ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher/instances",
      h / ".local/share/multimc/instances",
      h / "curseforge/minecraft/Instances",
      h / "Documents/curseforge/minecraft/Instances",
      h / "MultiMC/instances",
      h / "Desktop/MultiMC/instances",
      h / "Downloads/MultiMC/instances",
      h / "Documents/MultiMC/instances",
  };
  EXPECT_EQ(find_launcher_roots(folders), linux_roots);

  // XDG_DATA_HOME and the desktop's Documents folder move their rows.
  folders.xdg_data_home = (h / "xdg").string();
  folders.documents = (h / "Dokumente").string();
  std::vector<fs::path> moved = linux_roots;
  moved[0] = h / "xdg/PrismLauncher/instances";
  moved[2] = h / "xdg/multimc/instances";
  moved[4] = h / "Dokumente/curseforge/minecraft/Instances";
  moved[8] = h / "Dokumente/MultiMC/instances";
  EXPECT_EQ(find_launcher_roots(folders), moved);

  // The Windows rows come first, each under its own variable.
  LauncherFolders windows;
  windows.appdata = "/w/appdata";
  windows.userprofile = "/w/user";
  windows.localappdata = "/w/local";
  EXPECT_EQ(find_launcher_roots(windows), (std::vector<fs::path>{
                                              "/w/appdata/PrismLauncher/instances",
                                              "/w/appdata/MultiMC/instances",
                                              "/w/user/curseforge/minecraft/Instances",
                                              "/w/user/MultiMC/instances",
                                              "/w/user/Desktop/MultiMC/instances",
                                              "/w/user/Downloads/MultiMC/instances",
                                              "/w/user/Documents/MultiMC/instances",
                                              "/w/local/Programs/MultiMC/instances",
                                          }));

  EXPECT_TRUE(find_launcher_roots(LauncherFolders{}).empty());
}

TEST(LauncherFolders, ValuesThatAreNotAbsoluteCountAsNotSet) {
  const LauncherFolders folders =
      launcher_folders(model::FolderVariables{"relative", "", "/home/player"}, fs::path("Documents"));
  EXPECT_EQ(folders.appdata, std::nullopt);
  EXPECT_EQ(folders.xdg_data_home, std::nullopt);
  EXPECT_EQ(folders.home, "/home/player");
  EXPECT_EQ(folders.documents, std::nullopt);
}

}  // namespace
}  // namespace tolm::launchers
