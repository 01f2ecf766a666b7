// Import reviews against archives and folders made here: what each kind of file brings or why it
// is refused, a game folder shaped like the official launcher's with account files that must never
// be opened, the folder fingerprint and its limits, and the disk-space rule with a fixed probe.
#include "imports/import_review.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/kind_detection.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "storage/path_safety.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::write_file;
using testing::ZipEntry;

constexpr std::uint64_t kMiB = 1'048'576;
constexpr const char* kFolderNote =
    "Only saves, mods, resourcepacks, shaderpacks, options.txt and servers.dat are copied. Account and session files "
    "are never opened.";
constexpr const char* kUncertainNote =
    "Source game version could not be established uniquely. Confirm the selected game matches before importing "
    "worlds.";
constexpr const char* kDependenciesNote =
    "Declared dependencies are listed below. Missing mod dependencies are not installed automatically.";
constexpr const char* kShaderNote =
    "Shaders need Iris (or another shader mod) in this game. Discover's performance pack and Iris are one click away.";
constexpr const char* kWorldNote =
    "A copy is imported. Minecraft may upgrade the copied world when opened; the source stays untouched.";
constexpr const char* kPackNote =
    "Client-supported pack files and overrides will be copied. Optional client files are skipped.";
constexpr const char* kOutsideCdn = "Pack uses a download host outside the allowed Modrinth CDN.";

ZipEntry json_entry(std::string name, const json& content) {
  return ZipEntry{.name = std::move(name), .data = content.dump()};
}
ZipEntry entry(std::string name, std::string data = "x") { return ZipEntry{.name = std::move(name), .data = data}; }

// A Fabric 0.16.0 pack of Minecraft 1.21 with one file, changed by `change`.
std::vector<ZipEntry> mrpack(const std::function<void(json&)>& change = nullptr) {
  json index = {
      {"formatVersion", 1},
      {"game", "minecraft"},
      {"name", "Pack"},
      {"dependencies", {{"minecraft", "1.21"}, {"fabric-loader", "0.16.0"}}},
      {"files",
       json::array({{{"path", "mods/a.jar"}, {"downloads", json::array({"https://cdn.modrinth.com/data/a.jar"})}}})}};
  if (change) change(index);
  return {json_entry("modrinth.index.json", index)};
}

void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

class ImportReviewTest : public ::testing::Test {
 protected:
  void SetUp() override { core = testing::core_with_games(data.path(), {testing::sample_game()}); }

  void set_game(std::string version, std::optional<std::string> loader) {
    core->state.with([&](model::Data& library) {
      library.games[0].version = std::move(version);
      library.games[0].loader = std::move(loader);
    });
  }

  Result<json> review(const fs::path& source, std::string_view game_id = kGameId) {
    return inspect_import(imports, *core, game_id, source.string());
  }
  std::string error_of(const fs::path& source) {
    const Result<json> reviewed = review(source);
    return reviewed.ok() ? "(reviewed)" : reviewed.error();
  }
  std::size_t pending_count() {
    return core->pending.with([](const std::map<std::string, json>& pending) { return pending.size(); });
  }
  fs::path game_folder() const { return data / "games" / kGameId; }

  testing::TempDataDir data;
  testing::TempDir outside;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  testing::FakeClock clock;
  std::uint64_t free_bytes = std::uint64_t{1} << 50;
  const Imports imports{http, clock, [this](const fs::path&) { return free_bytes; }};
  std::shared_ptr<model::Core> core;
};

TEST_F(ImportReviewTest, FilesByKind) {
  const json fabric_depends = {{"id", "m"}, {"depends", {{"fabricloader", ">=0.15"}, {"minecraft", "1.21"}}}};
  const json quilt_from_120 = {
      {"quilt_loader", {{"id", "q"}, {"depends", json::array({{{"id", "minecraft"}, {"versions", ">=1.20"}}})}}}};
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string version;
    std::optional<std::string> loader;
    std::string error;  // empty: the review passes with these:
    std::string kind{};
    std::vector<std::string> notes{};
    json meta_added = json::object();
    std::vector<std::string> dependencies{};
  };
  const std::string name_256(256, 'n');
  std::string accented_256;
  for (int i = 0; i < 128; ++i) accented_256 += "\u00e9";
  const auto too_long = [](const std::string& entry) {
    return "\"" + entry + "\" has a file or folder name longer than 255 bytes, which the file system can't hold.";
  };
  const auto with = [](std::vector<ZipEntry> entries, ZipEntry more) {
    entries.push_back(std::move(more));
    return entries;
  };
  const std::vector<Case> cases = {
      {"fabric mod on vanilla",
       {json_entry("fabric.mod.json", json{{"id", "m"}})},
       "1.21",
       std::nullopt,
       "Needs a Fabric or Quilt game. Choose another game."},
      {"quilt mod made for a later game",
       {json_entry("quilt.mod.json", quilt_from_120)},
       "1.19.4",
       "quilt:0.26.0",
       "Made for Minecraft >=1.20. Choose another game."},
      {"quilt mod that fits",
       {json_entry("quilt.mod.json", quilt_from_120)},
       "1.20.1",
       "quilt:0.26.0",
       "",
       "mod",
       {"Quilt mod. Quilt checks its dependencies when the game starts.", kDependenciesNote}},
      {"fabric mod with dependencies on a quilt game",
       {json_entry("fabric.mod.json", fabric_depends)},
       "1.21",
       "quilt:0.26.0",
       "",
       "mod",
       {kDependenciesNote},
       json::object(),
       {"PROVIDED BY QUILT \u00b7 fabricloader \">=0.15\" (checked by Quilt at launch)",
        "PRESENT \u00b7 minecraft 1.21 (requires \"1.21\")"}},
      {"fabric mod whose minecraft requirement is neither text nor array",
       {json_entry("fabric.mod.json", json{{"id", "m"}, {"depends", {{"minecraft", {{"min", "1.20"}}}}}})},
       "1.21",
       "0.16.0",
       "This mod requires Minecraft {\"min\":\"1.20\"}; the selected game uses 1.21."},
      {"wrapped shader pack",
       {entry("BSL/", ""), entry("BSL/shaders/final.fsh")},
       "1.21",
       "0.16.0",
       "",
       "shader",
       {"This pack is inside a folder (\"BSL\"). TOLM repackages it so the pack starts at the top level, as Minecraft "
        "and Iris expect.",
        kShaderNote},
       {{"wrapRoot", "BSL"}}},
      {"shader pack at the top", {entry("shaders/final.fsh")}, "1.21", std::nullopt, "", "shader", {kShaderNote}},
      {"resource pack against a game without its client",
       {json_entry("pack.mcmeta", json{{"pack", {{"pack_format", 34}}}}), entry("assets/x.png")},
       "1.21",
       std::nullopt,
       "",
       "resource",
       {kResourceFormatUnverified}},
      {"world at the top",
       {entry("level.dat"), entry("region/r.0.0.mca")},
       "1.21",
       std::nullopt,
       "",
       "world",
       {kWorldNote},
       {{"worldRoot", ""}}},
      {"world in a folder",
       {entry("My World/level.dat")},
       "1.21",
       std::nullopt,
       "",
       "world",
       {kWorldNote},
       {{"worldRoot", "My World"}}},
      {"two worlds",
       {entry("a/level.dat"), entry("b/level.dat")},
       "1.21",
       std::nullopt,
       "Archive contains multiple worlds."},
      {"modrinth pack that fits", mrpack(), "1.21", "0.16.0", "", "mrpack", {kPackNote}},
      {"pack format 2", mrpack([](json& i) { i["formatVersion"] = 2; }), "1.21", "0.16.0",
       "Unsupported Modrinth pack format."},
      {"pack for another game", mrpack([](json& i) { i["game"] = "minetest"; }), "1.21", "0.16.0",
       "Unsupported Modrinth pack format."},
      {"pack with a forge loader", mrpack([](json& i) { i["dependencies"]["forge"] = "47.2.0"; }), "1.21", "0.16.0",
       "This pack needs Forge, which TOLM doesn't support yet. Fabric, Quilt and Vanilla packs work."},
      {"pack of another minecraft", mrpack([](json& i) { i["dependencies"]["minecraft"] = "1.20.1"; }), "1.21",
       "0.16.0",
       "Pack needs Minecraft 1.20.1. Create a matching game, or drop the pack on TOLM to have it made for you."},
      {"pack without files", mrpack([](json& i) { i.erase("files"); }), "1.21", "0.16.0", "Pack file list missing"},
      {"pack file without a path", mrpack([](json& i) { i["files"][0].erase("path"); }), "1.21", "0.16.0",
       "Pack path missing"},
      {"pack file climbing out", mrpack([](json& i) { i["files"][0]["path"] = "mods/../../x"; }), "1.21", "0.16.0",
       "Unsafe archive path."},
      {"pack file among the game's versions", mrpack([](json& i) { i["files"][0]["path"] = "versions/x.json"; }),
       "1.21", "0.16.0",
       "This pack wants to write \"versions/x.json\", which TOLM never lets a pack change (programs, launcher "
       "accounts or TOLM's own files)."},
      {"download off the CDN",
       mrpack([](json& i) { i["files"][0]["downloads"] = json::array({"https://example.com/a.jar"}); }), "1.21",
       "0.16.0", kOutsideCdn},
      {"CDN host with a port",
       mrpack([](json& i) { i["files"][0]["downloads"] = json::array({"https://cdn.modrinth.com:443/a.jar"}); }),
       "1.21", "0.16.0", kOutsideCdn},
      {"no downloads", mrpack([](json& i) { i["files"][0].erase("downloads"); }), "1.21", "0.16.0", kOutsideCdn},
      {"one CDN address among others",
       mrpack([](json& i) {
         i["files"][0]["downloads"] =
             json::array({"https://example.com/a.jar", 7, "https://cdn.modrinth.com/data/a.jar"});
       }),
       "1.21",
       "0.16.0",
       "",
       "mrpack",
       {kPackNote}},
      {"no archive", {}, "1.21", std::nullopt, kAmbiguousArchive},
      // Worlds and Modrinth packs are extracted: each name must fit the file system.
      {"world with a name too long",
       {entry("World/level.dat"), entry("World/data/" + name_256)},
       "1.21",
       std::nullopt,
       too_long("World/data/" + name_256)},
      {"world with a folder name too long",
       {entry("World/level.dat"), entry(name_256 + "/", ""), entry(name_256 + "/x")},
       "1.21",
       std::nullopt,
       too_long(name_256 + "/")},
      {"world with a name of 256 bytes in 128 letters",
       {entry("World/level.dat"), entry("World/" + accented_256)},
       "1.21",
       std::nullopt,
       too_long("World/" + accented_256)},
      {"world with names of 255 bytes",
       {entry("World/level.dat"), entry("World/" + std::string(255, 'n')), entry(std::string(255, 'm') + "/x")},
       "1.21",
       std::nullopt,
       "",
       "world",
       {kWorldNote},
       {{"worldRoot", "World"}}},
      {"world zipped on macOS with a long metadata name",
       {entry("World/level.dat"), entry("__MACOSX/World/._" + name_256)},
       "1.21",
       std::nullopt,
       "",
       "world",
       {kWorldNote},
       {{"worldRoot", "World"}}},
      {"pack override with a name too long", with(mrpack(), entry("overrides/config/" + name_256)), "1.21", "0.16.0",
       too_long("overrides/config/" + name_256)},
      {"pack file with a name too long", mrpack([&](json& i) { i["files"][0]["path"] = "mods/" + name_256; }), "1.21",
       "0.16.0", too_long("mods/" + name_256)},
      {"resource pack with a long name inside, installed as it is",
       {json_entry("pack.mcmeta", json{{"pack", {{"pack_format", 34}}}}), entry("assets/" + name_256)},
       "1.21",
       std::nullopt,
       "",
       "resource",
       {kResourceFormatUnverified}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set_game(c.version, c.loader);
    const fs::path file = outside / "item.zip";
    testing::write_zip(file, c.entries);
    const std::size_t before = pending_count();
    const Result<json> reviewed = review(file);
    if (!c.error.empty()) {
      EXPECT_EQ(reviewed.ok() ? "(reviewed)" : reviewed.error(), c.error);
      EXPECT_EQ(pending_count(), before);
      continue;
    }
    ASSERT_TRUE(reviewed.ok()) << reviewed.error();
    EXPECT_EQ((*reviewed)["kind"], c.kind);
    EXPECT_EQ((*reviewed)["notes"], json(c.notes));
    EXPECT_EQ((*reviewed)["dependencies"], json(c.dependencies));
    for (const auto& [key, value] : c.meta_added.items()) EXPECT_EQ((*reviewed)["meta"][key], value) << key;
    EXPECT_EQ((*reviewed)["fingerprint"], testing::sha256_hex(testing::read_file(file)));
    EXPECT_EQ((*reviewed)["fileCount"], c.entries.size());
    EXPECT_EQ(pending_count(), before + 1);
  }
}

TEST_F(ImportReviewTest, FileReviewRecordAndItsPendingCopy) {
  set_game("1.21", "quilt:0.26.0");
  const fs::path file = outside / "World.zip";
  testing::write_zip(file, {entry("World/level.dat", "abc"), entry("World/region/", "")});
  const Result<json> reviewed = review(file);
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  const std::string token = (*reviewed)["token"];
  EXPECT_TRUE(model::parses_as_uuid(token));
  const json expected = {
      {"token", token},
      {"gameId", kGameId},
      {"source", file.string()},
      {"filename", "World.zip"},
      {"kind", "world"},
      {"notes", json::array({kWorldNote})},
      {"dependencies", json::array()},
      {"fingerprint", testing::sha256_hex(testing::read_file(file))},
      {"meta", {{"expandedBytes", 3}, {"worldRoot", "World"}}},
      {"expandedBytes", 3},
      {"fileCount", 2},
      {"backup", "A verified backup of existing content is made before changes."},
      {"replaces", json::array()},
      {"version", "1.21"},
      {"loader", "quilt:0.26.0"},
  };
  EXPECT_EQ(*reviewed, expected);
  EXPECT_EQ(core->pending.copy(), (std::map<std::string, json>{{token, expected}}));
  // Keys in byte order, as the page and the pending map receive it.
  EXPECT_EQ(reviewed->dump().substr(0, 20), R"({"backup":"A verifie)");
}

TEST_F(ImportReviewTest, RefusalsBeforeAnythingIsRead) {
  write_file(outside / "real/options.txt", "fov:70");
  fs::create_directory_symlink(outside / "real", outside / "linked");
  core->running.with([](auto& running) { running[testing::kOtherGameId].pid = 1; });
  core->state.with([](model::Data& library) { library.games.push_back(testing::sample_game(testing::kOtherGameId)); });
  const struct {
    const char* label;
    std::string game_id;
    fs::path source;
    std::string expected;
  } cases[] = {
      {"running game", testing::kOtherGameId, outside / "real", model::kStopGameFirst},
      {"no uuid", "nope", outside / "real", model::kInvalidGameId},
      {"unknown game", "b3b7ff47-5a4c-4b8b-9cb3-0a1a5d2b7c11", outside / "real", model::kGameGone},
      {"linked source", kGameId, outside / "linked", storage::kLinksRefused},
      {"missing source", kGameId, outside / "gone.zip", "The selected source no longer exists."},
      {"folder without game data", kGameId, outside.path(), "No supported game data was found in this folder."},
  };
  for (const auto& c : cases) {
    const Result<json> reviewed = review(c.source, c.game_id);
    EXPECT_EQ(reviewed.ok() ? "(reviewed)" : reviewed.error(), c.expected) << c.label;
  }
  EXPECT_EQ(pending_count(), 0u);
}

// The official launcher's folder: the account files are FIFOs, so opening either would hang.
class GameFolderReviewTest : public ImportReviewTest {
 protected:
  void SetUp() override {
    ImportReviewTest::SetUp();
    write_file(source / "saves/World/level.dat", "level");
    write_file(source / "saves/World/region/r.0.0.mca", "region");
    write_file(source / "mods/sodium.jar", "jar");
    write_file(source / "resourcepacks/faithful.zip", "pack");
    write_file(source / "options.txt", "fov:70");
    write_file(source / "servers.dat", "servers");
    write_file(source / "logs/latest.log", "log");
    write_file(source / "versions/1.20.1/1.20.1.json", R"({"id":"1.20.1"})");
    make_fifo(source / "launcher_profiles.json");
    make_fifo(source / "launcher_accounts.json");
  }

  fs::path source = outside / ".minecraft";
};

TEST_F(GameFolderReviewTest, OfficialLauncherFolder) {
  set_game("1.20.1", std::nullopt);
  const Result<json> reviewed = review(source);
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  EXPECT_EQ((*reviewed)["kind"], "launcher");
  EXPECT_EQ((*reviewed)["filename"], ".minecraft");
  EXPECT_EQ((*reviewed)["notes"], json({kFolderNote, "Version metadata matches 1.20.1."}));
  EXPECT_EQ((*reviewed)["meta"], json::object());
  EXPECT_EQ((*reviewed)["dependencies"], json::array());
  EXPECT_EQ((*reviewed)["fileCount"], 6);
  EXPECT_EQ((*reviewed)["expandedBytes"], 5 + 6 + 3 + 4 + 6 + 7);
  EXPECT_EQ((*reviewed)["loader"], nullptr);
  const Result<FolderFingerprint> hashed = hash_import_folder(source);
  ASSERT_TRUE(hashed.ok()) << hashed.error();
  EXPECT_EQ((*reviewed)["fingerprint"], hashed->fingerprint);

  set_game("1.21", std::nullopt);
  EXPECT_EQ(error_of(source),
            "Source version 1.20.1 differs from target 1.21. Create or choose a matching game before importing.");
}

TEST_F(GameFolderReviewTest, SourceVersionFromTheVersionsFolder) {
  const struct {
    const char* label;
    std::function<void()> change;
    std::string note;
  } cases[] = {
      {"a second matching version", [&] { write_file(source / "versions/1.21/1.21.json", R"({"id":"1.21"})"); },
       kUncertainNote},
      {"an id that names another version",
       [&] { write_file(source / "versions/1.21/1.21.json", R"({"id":"1.20.1"})"); },
       "Version metadata matches 1.20.1."},
      {"metadata that is no JSON", [&] { write_file(source / "versions/1.21/1.21.json", "{"); },
       "Version metadata matches 1.20.1."},
      {"metadata above 1 MiB",
       [&] { write_file(source / "versions/1.21/1.21.json", R"({"id":"1.21"})" + std::string(kMiB, ' ')); },
       "Version metadata matches 1.20.1."},
      {"no versions folder", [&] { fs::remove_all(source / "versions"); }, kUncertainNote},
  };
  for (const auto& c : cases) {
    fs::remove_all(source);
    SetUp();
    set_game("1.20.1", std::nullopt);
    c.change();
    const Result<json> reviewed = review(source);
    ASSERT_TRUE(reviewed.ok()) << c.label << ": " << reviewed.error();
    EXPECT_EQ((*reviewed)["notes"], json({kFolderNote, c.note})) << c.label;
  }
}

TEST_F(GameFolderReviewTest, LinkedVersionMetadataFailsTheReview) {
  write_file(outside / "elsewhere.json", R"({"id":"1.21"})");
  fs::create_directories(source / "versions/1.21");
  fs::create_symlink(outside / "elsewhere.json", source / "versions/1.21/1.21.json");
  EXPECT_EQ(error_of(source), storage::kLinksRefused);
}

TEST_F(ImportReviewTest, OnlyOptionsPassesWithAnUncertainVersion) {
  write_file(outside / "game/options.txt", "fov:70");
  const Result<json> reviewed = review(outside / "game");
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  EXPECT_EQ((*reviewed)["notes"], json({kFolderNote, kUncertainNote}));
  EXPECT_EQ((*reviewed)["fileCount"], 1);
}

TEST(HashImportFolder, LinesOfTheSixItems) {
  testing::TempDir dir;
  write_file(dir / "options.txt", "a");
  write_file(dir / "saves/W/level.dat", "bc");
  write_file(dir / "config/x.toml", "not hashed");
  const Result<FolderFingerprint> hashed = hash_import_folder(dir.path());
  ASSERT_TRUE(hashed.ok()) << hashed.error();
  const std::string lines =
      "options.txt:1:" + testing::sha256_hex("a") + "\nsaves/W/level.dat:2:" + testing::sha256_hex("bc");
  EXPECT_EQ(hashed->fingerprint, testing::sha256_hex(lines));
  EXPECT_EQ(hashed->bytes, 3u);
  EXPECT_EQ(hashed->files, 2u);
}

TEST(HashImportFolder, FingerprintFollowsTheItemsOnly) {
  testing::TempDir one;
  testing::TempDir two;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"saves/A/level.dat", "a"}, {"saves/B/level.dat", "b"}, {"saves/A/region/r.0.0.mca", "r"},
      {"mods/x.jar", "x"},        {"mods/y.jar", "y"},        {"servers.dat", "s"}};
  for (const auto& [name, bytes] : files) write_file(one / name, bytes);
  for (auto it = files.rbegin(); it != files.rend(); ++it) write_file(two / it->first, it->second);
  const auto fingerprint = [](const fs::path& folder) {
    const Result<FolderFingerprint> hashed = hash_import_folder(folder);
    return hashed.ok() ? hashed->fingerprint : hashed.error();
  };
  const std::string original = fingerprint(one.path());
  EXPECT_EQ(original.size(), 64u);
  EXPECT_EQ(fingerprint(two.path()), original);

  write_file(one / "logs/latest.log", "changed");
  write_file(one / "versions/1.21/1.21.json", "{}");
  EXPECT_EQ(fingerprint(one.path()), original);
  write_file(one / "saves/B/level.dat", "c");
  EXPECT_NE(fingerprint(one.path()), original);
  write_file(one / "saves/B/level.dat", "b");
  EXPECT_EQ(fingerprint(one.path()), original);
  fs::rename(one / "mods/y.jar", one / "mods/z.jar");
  EXPECT_NE(fingerprint(one.path()), original);
}

TEST(HashImportFolder, LinksAndSpecialFilesRefused) {
  const struct {
    const char* label;
    std::function<void(const fs::path&)> make;
    std::string expected;
  } cases[] = {
      {"a link inside an item", [](const fs::path& d) { fs::create_symlink(d / "options.txt", d / "saves/link.dat"); },
       storage::kLinksRefused},
      {"an item that is a link", [](const fs::path& d) { fs::create_directory_symlink(d / "saves", d / "mods"); },
       storage::kLinksRefused},
      {"a FIFO inside an item", [](const fs::path& d) { make_fifo(d / "mods/pipe.jar"); }, "Unsupported file type."},
      {"a FIFO outside the items", [](const fs::path& d) { make_fifo(d / "launcher_accounts.json"); }, "(hashed)"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    write_file(dir / "options.txt", "a");
    write_file(dir / "saves/W/level.dat", "b");
    c.make(dir.path());
    const Result<FolderFingerprint> hashed = hash_import_folder(dir.path());
    EXPECT_EQ(hashed.ok() ? "(hashed)" : hashed.error(), c.expected) << c.label;
  }
}

TEST_F(ImportReviewTest, FolderFileCountLimit) {
  testing::TempDir dir(testing::TempPlace::kInMemory);
  fs::create_directories(dir / "saves");
  for (std::uint64_t i = 0; i < kMaxFolderImportFiles; ++i) {
    std::ofstream(dir / "saves" / std::to_string(i)).put('x');
  }
  const Result<json> reviewed = review(dir.path());
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  EXPECT_EQ((*reviewed)["fileCount"], kMaxFolderImportFiles);
  std::ofstream(dir / "options.txt").put('x');
  EXPECT_EQ(error_of(dir.path()), "Folder import exceeds 8 GB or 50,000 files. Import smaller groups.");
}

TEST(HashImportFolder, OversizedFileRefusedUnread) {
  testing::TempDir dir(testing::TempPlace::kInMemory);
  const fs::path sparse = dir / "saves/huge.dat";
  write_file(sparse, "");
  fs::resize_file(sparse, kMaxFolderImportBytes + 1);
  // An access time older than the change time: a read would move it forward.
  const timespec times[2] = {{.tv_sec = 1, .tv_nsec = 0}, {.tv_sec = 0, .tv_nsec = UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, sparse.c_str(), times, 0), 0);
  const Result<FolderFingerprint> hashed = hash_import_folder(dir.path());
  EXPECT_EQ(hashed.ok() ? "(hashed)" : hashed.error(), kFolderImportTooLarge);
  struct stat after {};
  ASSERT_EQ(stat(sparse.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, 1);

  // The sum counts: one byte in saves, then exactly 8 GiB in the last item.
  fs::rename(sparse, dir / "servers.dat");
  fs::resize_file(dir / "servers.dat", kMaxFolderImportBytes);
  write_file(dir / "saves/one.dat", "x");
  EXPECT_EQ(hash_import_folder(dir.path()).error(), kFolderImportTooLarge);
}

TEST(MeasureGameDataFolder, RegularFilesOfTheItems) {
  testing::TempDir dir;
  write_file(dir / "saves/W/level.dat", "12345");
  write_file(dir / "options.txt", "12");
  write_file(dir / "config/x.toml", "not counted");
  write_file(dir / "elsewhere.dat", "not counted either");
  fs::create_directories(dir / "mods");
  fs::create_symlink(dir / "elsewhere.dat", dir / "mods/linked.jar");
  make_fifo(dir / "resourcepacks/pipe.zip");
  EXPECT_EQ(measure_game_data_folder(dir.path()), 7u);
  EXPECT_EQ(measure_game_data_folder(dir / "missing"), 0u);
}

TEST_F(ImportReviewTest, DiskSpaceForStagingAndBackup) {
  write_file(game_folder() / "saves/W/level.dat", std::string(kMiB, 'x'));
  const fs::path world = outside / "world.zip";
  testing::write_zip(world, {ZipEntry{.name = "level.dat", .declared_size = 40 * kMiB, .crc = 0}});
  // 1 MiB of game data, twice the 40 MiB expanded, and 64 MiB.
  const std::uint64_t need = 145 * kMiB;
  const struct {
    std::uint64_t free;
    std::string expected;
  } cases[] = {
      {100 * kMiB, "Not enough disk space for staging and backup. Need 145 MB."},
      {need - 1, "Not enough disk space for staging and backup. Need 145 MB."},
      {need, "(reviewed)"},
  };
  for (const auto& c : cases) {
    free_bytes = c.free;
    EXPECT_EQ(error_of(world), c.expected) << c.free;
  }
}

TEST_F(ImportReviewTest, EveryReviewGetsItsOwnToken) {
  write_file(outside / "game/options.txt", "fov:70");
  const Result<json> first = review(outside / "game");
  const Result<json> second = review(outside / "game");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE((*first)["token"], (*second)["token"]);
  EXPECT_EQ((*first)["fingerprint"], (*second)["fingerprint"]);
  EXPECT_EQ(pending_count(), 2u);
}

TEST_F(ImportReviewTest, APackNamesThePlayersFilesBesideTheBackedUpItemsThatItWouldReplace) {
  set_game("1.21", "0.16.0");
  for (const char* file : {"defaultconfigs/x.toml", "defaultconfigs/y.toml", "kubejs/main.js", "kubejs/optional.js",
                           "config/a.toml", "mods/a.jar"}) {
    write_file(game_folder() / file, "player's");
  }
  std::vector<ZipEntry> entries = mrpack([](json& index) {
    const json download = json::array({"https://cdn.modrinth.com/data/x"});
    index["files"].push_back({{"path", "defaultconfigs/x.toml"}, {"downloads", download}});
    index["files"].push_back(
        {{"path", "kubejs/optional.js"}, {"downloads", download}, {"env", {{"client", "optional"}}}});
  });
  for (const char* override_entry : {"overrides/kubejs/main.js", "overrides/kubejs/new.js", "overrides/config/a.toml",
                                     "client-overrides/defaultconfigs/y.toml", "overrides/kubejs/"}) {
    entries.push_back(entry(override_entry, std::string_view(override_entry).ends_with('/') ? "" : "pack's"));
  }
  testing::write_zip(outside / "pack.mrpack", entries);
  const Result<json> reviewed = review(outside / "pack.mrpack");
  ASSERT_TRUE(reviewed.ok()) << reviewed.error();
  // Sorted; neither what lies inside the items, nor what the game lacks, nor what a client skips.
  EXPECT_EQ((*reviewed)["replaces"], json({"defaultconfigs/x.toml", "defaultconfigs/y.toml", "kubejs/main.js"}));
}

TEST(HasModrinthCdnUrl, Arrays) {
  EXPECT_TRUE(has_modrinth_cdn_url(json::array({"https://cdn.modrinth.com/a"})));
  EXPECT_TRUE(has_modrinth_cdn_url(json::array({1, "https://cdn.modrinth.com/a"})));
  EXPECT_FALSE(has_modrinth_cdn_url(json::array()));
  EXPECT_FALSE(has_modrinth_cdn_url(json::array({"http://cdn.modrinth.com/a", "https://user@cdn.modrinth.com/a"})));
  EXPECT_FALSE(has_modrinth_cdn_url(json("https://cdn.modrinth.com/a")));
  EXPECT_FALSE(has_modrinth_cdn_url(json{{"url", "https://cdn.modrinth.com/a"}}));
}

}  // namespace
}  // namespace tolm::imports
