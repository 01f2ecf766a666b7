#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "storage/path_safety.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace tolm::model {
namespace {
constexpr const char* kUnsupportedStorage = "Unsupported storage configuration.";
constexpr const char* kStoragePathMissing = "Storage path missing";
constexpr const char* kMigratedStorageUnavailable =
    "Migrated storage is unavailable. Reconnect its drive before opening TOLM.";
constexpr const char* kNoLocalDataFolder =
    "The local data folder is unknown: neither XDG_DATA_HOME nor HOME names an absolute folder.";
constexpr const char* kLinksRefused = "Links and junctions are not permitted here.";
namespace fs = std::filesystem;
using testing::TempDataDir;
using testing::write_file;

// Under one temporary root: base/ is the local data folder, moved/ a data directory that a
// relocation copied, appdata/ the folder APPDATA names.
struct Folders {
  TempDataDir root;
  fs::path base = root / "base";
  fs::path moved = root / "moved";
  fs::path appdata = root / "appdata";

  Folders() {
    fs::create_directories(base);
    write_file(moved / "state.json", "{}");
  }
  void pointer(const std::string& text) const { write_file(base / "storage-location.json", text); }
  std::string pointer_to(const fs::path& path) const { return R"({"path":")" + path.string() + R"(","schema":1})"; }
};

TEST(ResolveDataDir, PointerStateFileAndDefaults) {
  struct Case {
    const char* name;
    std::function<void(const Folders&)> make;
    std::function<std::string(const Folders&)> expected;  // the data directory, or the message
    bool appdata_set = true;
  } cases[] = {
      {"nothing there: APPDATA's TolmLauncher", [](const Folders&) {},
       [](const Folders& f) { return (f.appdata / "TolmLauncher").string(); }},
      {"nothing there, APPDATA not set: the base", [](const Folders&) {},
       [](const Folders& f) { return f.base.string(); }, false},
      {"state.json in the base", [](const Folders& f) { write_file(f.base / "state.json", "{}"); },
       [](const Folders& f) { return f.base.string(); }},
      {"a pointer wins over state.json",
       [](const Folders& f) {
         write_file(f.base / "state.json", "{}");
         f.pointer(f.pointer_to(f.moved));
       },
       [](const Folders& f) { return f.moved.string(); }},
      {"the pointer's path is kept as written", [](const Folders& f) { f.pointer(f.pointer_to(f.moved / ".")); },
       [](const Folders& f) { return (f.moved / ".").string(); }},
      {"other members are ignored",
       [](const Folders& f) { f.pointer(R"({"schema":1,"note":[1,2],"path":")" + f.moved.string() + R"("})"); },
       [](const Folders& f) { return f.moved.string(); }},
      {"schema 2", [](const Folders& f) { f.pointer(R"({"path":"/x","schema":2})"); },
       [](const Folders&) { return kUnsupportedStorage; }},
      {"schema 1.0", [](const Folders& f) { f.pointer(R"({"path":"/x","schema":1.0})"); },
       [](const Folders&) { return kUnsupportedStorage; }},
      {"schema as text", [](const Folders& f) { f.pointer(R"({"path":"/x","schema":"1"})"); },
       [](const Folders&) { return kUnsupportedStorage; }},
      {"no schema", [](const Folders& f) { f.pointer(R"({"path":"/x"})"); },
       [](const Folders&) { return kUnsupportedStorage; }},
      {"not an object", [](const Folders& f) { f.pointer(R"([1])"); },
       [](const Folders&) { return kUnsupportedStorage; }},
      {"no path", [](const Folders& f) { f.pointer(R"({"schema":1})"); },
       [](const Folders&) { return kStoragePathMissing; }},
      {"a number as path", [](const Folders& f) { f.pointer(R"({"path":7,"schema":1})"); },
       [](const Folders&) { return kStoragePathMissing; }},
      {"not JSON", [](const Folders& f) { f.pointer("path=/x"); },
       [](const Folders&) { return "Invalid storage location file"; }},
      {"not UTF-8", [](const Folders& f) { f.pointer("{\"path\":\"\xFF\",\"schema\":1}"); },
       [](const Folders&) { return "The storage location file is not UTF-8 text."; }},
      {"a pointer that cannot be read",
       [](const Folders& f) { fs::create_directory(f.base / "storage-location.json"); },
       [](const Folders&) { return "Is a directory (os error 21)"; }},
      {"a relative path", [](const Folders& f) { f.pointer(R"({"path":"moved","schema":1})"); },
       [](const Folders&) { return kMigratedStorageUnavailable; }},
      {"a folder that is gone", [](const Folders& f) { f.pointer(f.pointer_to(f.root / "unplugged")); },
       [](const Folders&) { return kMigratedStorageUnavailable; }},
      {"no state.json there",
       [](const Folders& f) {
         fs::remove(f.moved / "state.json");
         f.pointer(f.pointer_to(f.moved));
       },
       [](const Folders&) { return kMigratedStorageUnavailable; }},
      {"a folder as state.json",
       [](const Folders& f) {
         fs::remove(f.moved / "state.json");
         fs::create_directory(f.moved / "state.json");
         f.pointer(f.pointer_to(f.moved));
       },
       [](const Folders&) { return kMigratedStorageUnavailable; }},
      {"the path as a link",
       [](const Folders& f) {
         fs::create_directory_symlink(f.moved, f.root / "drive");
         f.pointer(f.pointer_to(f.root / "drive"));
       },
       [](const Folders&) { return kLinksRefused; }},
      // A folder above the data directory is the user's own arrangement (a symlinked drive).
      {"a link above the path",
       [](const Folders& f) {
         fs::create_directory_symlink(f.root.path(), f.root / "drive");
         f.pointer(f.pointer_to(f.root / "drive/moved"));
       },
       [](const Folders& f) { return (f.root / "drive/moved").string(); }},
      {"the default folder as a link",
       [](const Folders& f) {
         fs::create_directories(f.appdata);
         fs::create_directory_symlink(f.moved, f.appdata / "TolmLauncher");
       },
       [](const Folders&) { return kLinksRefused; }},
  };
  for (const Case& c : cases) {
    Folders folders;
    c.make(folders);
    FolderVariables variables;
    if (c.appdata_set) variables.appdata = folders.appdata.string();
    const Result<fs::path> dir = resolve_data_dir(folders.base, variables);
    EXPECT_EQ(dir.ok() ? dir->string() : dir.error(), c.expected(folders)) << c.name;
    EXPECT_FALSE(fs::exists(folders.appdata / "TolmLauncher") && !fs::is_symlink(folders.appdata / "TolmLauncher"))
        << c.name << ": created a folder";
  }
}

TEST(ResolveDataDir, AnEmptyOrRelativeAppdataCountsAsNotSet) {
  Folders folders;
  for (const char* appdata : {"", "relative/folder"}) {
    const Result<fs::path> dir = resolve_data_dir(folders.base, FolderVariables{appdata, std::nullopt, std::nullopt});
    EXPECT_EQ(dir.ok() ? dir->string() : dir.error(), folders.base.string()) << "APPDATA=" << appdata;
  }
}

TEST(LocalDataFolder, XdgDataHomeElseHomeLocalShare) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  } cases[] = {
      {"/data", "/home/p", "/data/app.tolm.launcher"},
      {std::nullopt, "/home/p", "/home/p/.local/share/app.tolm.launcher"},
      {"", "/home/p", "/home/p/.local/share/app.tolm.launcher"},
      {"relative", "/home/p", "/home/p/.local/share/app.tolm.launcher"},
      {std::nullopt, std::nullopt, kNoLocalDataFolder},
      {std::nullopt, "", kNoLocalDataFolder},
  };
  for (const Case& c : cases) {
    const Result<fs::path> folder = local_data_folder(FolderVariables{std::nullopt, c.xdg, c.home});
    EXPECT_EQ(folder.ok() ? folder->string() : folder.error(), c.expected);
  }
}

std::vector<std::string> tree_of(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.push_back(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(Layouts, CreateEveryFolderAndChangeNothingTheSecondTime) {
  TempDataDir data;
  testing::FaultFileSystem files;
  ASSERT_TRUE(ensure_data_layout(files, data.links(), data / "dir").ok());
  const std::vector<std::string> expected = {"backups/",        "cache/",          "cache/assets/", "cache/libraries/",
                                             "cache/runtimes/", "cache/versions/", "downloads/",    "games/",
                                             "logs/",           "reports/",        "trash/"};
  EXPECT_EQ(tree_of(data / "dir"), expected);
  write_file(data / "dir/games/keep.txt", "x");
  ASSERT_TRUE(ensure_data_layout(files, data.links(), data / "dir").ok());
  EXPECT_EQ(tree_of(data / "dir").size(), expected.size() + 1);

  const fs::path game = data / "dir/games/Survival - 1.21.4";
  ASSERT_TRUE(ensure_game_layout(files, data.links(), game).ok());
  const size_t first_creations = files.calls().size();
  ASSERT_TRUE(ensure_game_layout(files, data.links(), game).ok());
  // Every folder came through the file system: the game folder and its ten subfolders; the
  // second time only the game folder is asked for again.
  EXPECT_EQ(files.count("create_folders", game), 2u);
  EXPECT_EQ(files.calls().size() - first_creations, 1u);
  EXPECT_EQ(files.count("create_folders", game / "mods"), 1u);
  EXPECT_EQ(tree_of(game),
            (std::vector<std::string>{"config/", "datapacks/", "defaultconfigs/", "logs/", "mods/", "resourcepacks/",
                                      "saves/", "screenshots/", "server-resource-packs/", "shaderpacks/"}));
}

TEST(Layouts, StopAtTheFirstFailureKeepingWhatWasMade) {
  testing::FaultFileSystem files;
  {
    TempDataDir data;
    write_file(data / "games", "a file");
    EXPECT_EQ(ensure_data_layout(files, data.links(), data.path()).error(), "Not a directory (os error 20)");
  }
  {
    TempDataDir data;
    testing::TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), data / "cache");
    EXPECT_EQ(ensure_data_layout(files, data.links(), data.path()).error(), kLinksRefused);
    EXPECT_TRUE(fs::is_directory(data / "games"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_FALSE(fs::exists(data / "downloads"));
  }
}

// A game's folders are the player's to link; the layout leaves such a link alone, creates
// nothing through it (a dangling one included) and goes on with the folders after it.
TEST(Layouts, LinksInAGameFolderAreLeftAsTheyStand) {
  TempDataDir data;
  testing::TempDir elsewhere;
  testing::FaultFileSystem files;
  const fs::path game = data / "games/Survival - 1.21.4";
  fs::create_directories(game);
  fs::create_directory_symlink(elsewhere.path(), game / "saves");
  fs::create_directory_symlink(elsewhere.path() / "gone", game / "mods");
  ASSERT_TRUE(ensure_game_layout(files, data.links(), game).ok());
  EXPECT_TRUE(fs::is_symlink(game / "saves"));
  EXPECT_TRUE(fs::is_symlink(game / "mods"));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(files.count("create_folders", game / "saves"), 0u);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(game / "server-resource-packs")));
}

}  // namespace
}  // namespace tolm::model
