// The skin pack: the format table, pack.mcmeta, the edit of options.txt, and the pack built into
// real game folders from a saved look, with links and special files where a write would land.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "network/shared_client.h"
#include "platform/linux/linux_file_system.h"
#include "skins/skins.h"
#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::skins {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

TEST(PackFormat, FollowsTheVersionTableByPrefix) {
  const struct {
    const char* version;
    std::uint64_t format;
  } cases[] = {
      {"26.3", 97},    {"26.2.1", 88}, {"26.1", 84},   {"26.10", 84},  {"1.21.11", 75}, {"1.21.11-pre1", 75},
      {"1.21.10", 69}, {"1.21.9", 69}, {"1.21.8", 64}, {"1.21.6", 63}, {"1.21.5", 55},  {"1.21.4", 46},
      {"1.21.3", 42},  {"1.21.1", 34}, {"1.21", 34},   {"1.20.6", 32}, {"1.20.4", 22},  {"1.20.2", 18},
      {"1.20.1", 15},  {"1.19.4", 13}, {"1.19.3", 12}, {"1.19.2", 9},  {"1.18.2", 8},   {"1.17.1", 7},
      {"1.16.5", 6},   {"1.16.1", 5},  {"1.15.2", 5},  {"1.14.4", 4},  {"1.13", 4},     {"1.12.2", 3},
      {"1.11", 3},     {"1.10.2", 2},  {"1.9.4", 2},   {"1.8.9", 1},   {"1.7.10", 1},   {"24w14a", 1},
      {"", 1},         {"b1.7.3", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_format_for_version(c.version), c.format) << c.version;
}

TEST(PackMcmeta, HasTheFormOfItsFormat) {
  EXPECT_EQ(pack_mcmeta_text(46),
            "{\n  \"pack\": {\n    \"description\": \"TOLM Custom Appearance\",\n    \"pack_format\": 46,\n"
            "    \"supported_formats\": [\n      1,\n      999\n    ]\n  }\n}");
  const struct {
    std::uint64_t format;
    json pack;
  } cases[] = {
      {1, {{"description", "TOLM Custom Appearance"}, {"pack_format", 1}}},
      {14, {{"description", "TOLM Custom Appearance"}, {"pack_format", 14}}},
      {15, {{"description", "TOLM Custom Appearance"}, {"pack_format", 15}, {"supported_formats", {1, 999}}}},
      {64, {{"description", "TOLM Custom Appearance"}, {"pack_format", 64}, {"supported_formats", {1, 999}}}},
      {65,
       {{"description", "TOLM Custom Appearance"},
        {"max_format", 999},
        {"min_format", 1},
        {"pack_format", 65},
        {"supported_formats", {1, 999}}}},
  };
  for (const auto& c : cases) {
    const std::string text = pack_mcmeta_text(c.format);
    EXPECT_EQ(json::parse(text), json({{"pack", c.pack}})) << c.format;
    EXPECT_NE(text.back(), '\n');
  }
}

TEST(SkinPackEntry, LegacyGamesListThePackWithoutFile) {
  for (const char* version : {"1.12.2", "1.12", "1.11.2", "1.10", "1.9.4", "1.8.9", "1.8", "1.7.10", "1.6.1",
                              "1.12.2-pre2", "1.8-pre1", "1.7.10-pre4", "1.8.9.1"}) {
    EXPECT_TRUE(is_legacy_pack_version(version)) << version;
  }
  for (const char* version :
       {"1.13", "1.13.2", "1.14 Pre-Release 1", "1.20.1", "1.21.4", "26.1", "24w14a", "", "1.RV-Pre1", "1.100"}) {
    EXPECT_FALSE(is_legacy_pack_version(version)) << version;
  }
}

TEST(SkinPackEntry, OptionsTextGainsThePackAndLosesItsIncompatibility) {
  const struct {
    const char* label;
    std::optional<std::string> options;
    const char* version;
    const char* expected;
  } cases[] = {
      {"no file", std::nullopt, "1.21.4", "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"no file, 1.12.2", std::nullopt, "1.12.2", "resourcePacks:[\"TOLM_Skin\"]\r\n"},
      {"no file, 1.7.10", std::nullopt, "1.7.10", "resourcePacks:[\"TOLM_Skin\"]\r\n"},
      {"empty list", "resourcePacks:[]\r\n", "1.21.4", "resourcePacks:[\"file/TOLM_Skin\"]\r\n"},
      {"empty list, legacy", "resourcePacks:[]\r\n", "1.8.9", "resourcePacks:[\"TOLM_Skin\"]\r\n"},
      {"listed, with spaces", "resourcePacks:[\"vanilla\", \"file/TOLM_Skin\"]\r\n", "1.21.4",
       "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"listed under another name", "resourcePacks:[\"TOLM_Skin\"]\r\n", "1.21.4", "resourcePacks:[\"TOLM_Skin\"]\r\n"},
      {"value with spaces around it", "resourcePacks:  [\"vanilla\"]  \r\n", "1.21.4",
       "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"not an array", "resourcePacks:vanilla\r\n", "1.21.4", "resourcePacks:[\"file/TOLM_Skin\"]\r\n"},
      {"not all texts", "resourcePacks:[\"vanilla\",1]\r\n", "1.21.4", "resourcePacks:[\"file/TOLM_Skin\"]\r\n"},
      {"incompatible",
       "incompatibleResourcePacks:[\"file/TOLM_Skin\",\"file/Other\"]\r\nresourcePacks:[\"vanilla\"]\r\n", "1.21.4",
       "incompatibleResourcePacks:[\"file/Other\"]\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"incompatible, not an array", "incompatibleResourcePacks:x\r\n", "1.21.4",
       "incompatibleResourcePacks:[]\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"LF line ends", "version:3955\ngamma:0.5\n", "1.21.4",
       "version:3955\r\ngamma:0.5\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"no final line end", "version:3955\r\ngamma:0.5", "1.21.4",
       "version:3955\r\ngamma:0.5\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"blank lines kept", "a:1\n\nb:2\n", "1.21.4",
       "a:1\r\n\r\nb:2\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"key not at the start", " resourcePacks:[]\n", "1.21.4",
       " resourcePacks:[]\r\nresourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"empty file", "", "1.21.4", "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n"},
      {"non-ASCII names kept", "resourcePacks:[\"file/Pàck ☃.zip\"]\n", "1.21.4",
       "resourcePacks:[\"file/Pàck ☃.zip\",\"file/TOLM_Skin\"]\r\n"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> options =
        c.options ? std::optional<std::string_view>(*c.options) : std::nullopt;
    EXPECT_EQ(options_with_skin_pack(options, c.version), c.expected) << c.label;
  }
}

// A Core over a temporary data directory whose games each have their own version.
class SkinPackTest : public ::testing::Test {
 protected:
  fs::path data_dir() const { return root / "data"; }

  std::string add_game(const std::string& version) {
    model::Game game = testing::sample_game(new_uuid_v4(), version);
    game.version = version;
    games.push_back(game);
    return game.id;
  }

  void make_core() { core = testing::core_with_games(data_dir(), games); }

  fs::path game_dir(const std::string& id) const { return data_dir() / "games" / id; }
  fs::path pack_dir(const std::string& id) const { return game_dir(id) / "resourcepacks" / "TOLM_Skin"; }

  // Saves a look whose skin is the re-encoded fixture skin; returns that PNG.
  std::string save_look(bool cape) {
    platform::LinuxFileSystem files;
    const Result<json> look = write_skin_look(
        files, data_dir(), {{"skin", png_data_url(testing::png_file({}))}, {"variant", "slim"}, {"cape", cape}});
    EXPECT_TRUE(look.ok()) << look.error();
    return decode_png_data_url((*look)["skin"].get<std::string>()).value();
  }

  void write_jar(const std::string& version, const std::vector<testing::ZipEntry>& entries) {
    const fs::path jar = data_dir() / "cache" / "versions" / version / "client.jar";
    fs::create_directories(jar.parent_path());
    testing::write_zip(jar, entries);
  }

  std::uint64_t written_format(const std::string& id) const {
    return json::parse(read_file(pack_dir(id) / "pack.mcmeta"))["pack"]["pack_format"].get<std::uint64_t>();
  }

  // Every file under the pack folder, relative to it.
  std::set<std::string> pack_files(const std::string& id) const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(pack_dir(id))) {
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), pack_dir(id)).generic_string());
    }
    return files;
  }

  testing::TempDataDir root;
  std::vector<model::Game> games;
  std::shared_ptr<model::Core> core;
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  testing::FakeClock clock;
  const skins::Skins services{http, clock};
};

const std::string kVersionJson69 = R"({"id": "x", "pack_version": {"resource_major": 69, "resource_minor": 0}})";

TEST_F(SkinPackTest, WithoutASavedLookNoGameGainsAPack) {
  const std::string id = add_game("1.21.4");
  make_core();
  EXPECT_TRUE(sync_skin_packs(services, *core).ok());
  EXPECT_FALSE(fs::exists(game_dir(id) / "resourcepacks" / "TOLM_Skin"));
  EXPECT_FALSE(fs::exists(game_dir(id) / "options.txt"));
}

TEST_F(SkinPackTest, EachGameGetsTheFormatItsArchiveOrItsVersionStates) {
  const struct {
    const char* label;
    const char* version;
    std::vector<testing::ZipEntry> jar;  // none: no client archive
    std::uint64_t format;
  } cases[] = {
      {"1.21.4 without archive", "1.21.4", {}, 46},
      {"1.20.1", "1.20.1", {}, 15},
      {"1.19.2", "1.19.2", {}, 9},
      {"1.8.9", "1.8.9", {}, 1},
      {"1.21.10", "1.21.10", {}, 69},
      {"archive states 69", "1.20.2", {{.name = "version.json", .data = kVersionJson69, .deflate = true}}, 69},
      {"archive states 0",
       "1.20.2",
       {{.name = "version.json", .data = R"({"pack_version": {"resource_major": 0}})"}},
       0},
      {"negative", "1.20.2", {{.name = "version.json", .data = R"({"pack_version": {"resource_major": -5}})"}}, 18},
      {"older plain number", "1.20.2", {{.name = "version.json", .data = R"({"pack_version": 18})"}}, 18},
      {"older resource and data",
       "1.20.2",
       {{.name = "version.json", .data = R"({"pack_version": {"resource": 69, "data": 70}})"}},
       18},
      {"not JSON", "1.20.2", {{.name = "version.json", .data = "{"}}, 18},
      {"entry in a folder", "1.20.2", {{.name = "sub/version.json", .data = kVersionJson69}}, 18},
      {"entry in capitals", "1.20.2", {{.name = "VERSION.JSON", .data = kVersionJson69}}, 18},
      {"entry over 1 MiB",
       "1.20.2",
       {{.name = "version.json", .data = kVersionJson69 + std::string(1'048'576, ' '), .deflate = true}},
       18},
      {"entry under 1 MiB",
       "1.20.2",
       {{.name = "version.json", .data = kVersionJson69 + std::string(1'000'000, ' '), .deflate = true}},
       69},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    ids.push_back(add_game(c.version));
    // Each game of a case with an archive gets a version folder of its own.
    if (!c.jar.empty()) {
      games.back().version = std::string(c.version) + "-" + std::to_string(ids.size());
      write_jar(games.back().version, c.jar);
    }
  }
  make_core();
  save_look(false);
  EXPECT_TRUE(sync_skin_packs(services, *core).ok());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(written_format(ids[i]), cases[i].format) << cases[i].label;
}

TEST_F(SkinPackTest, ADamagedArchiveOrAnUnsafeVersionLeavesTheFormatToTheTable) {
  const std::string damaged = add_game("1.20.1");
  const std::string escaping = add_game("../../x");
  const std::string folder = add_game("x/y");
  make_core();
  write_file(data_dir() / "cache" / "versions" / "1.20.1" / "client.jar", "PK\3\4 not really");
  // Where the unsafe identifiers would lead, archives that would say 69.
  testing::write_zip(data_dir() / "x" / "client.jar", {{.name = "version.json", .data = kVersionJson69}});
  testing::write_zip(data_dir() / "cache" / "versions" / "x" / "y" / "client.jar",
                     {{.name = "version.json", .data = kVersionJson69}});
  save_look(false);
  EXPECT_TRUE(sync_skin_packs(services, *core).ok());
  EXPECT_EQ(written_format(damaged), 15u);
  EXPECT_EQ(written_format(escaping), 1u);
  EXPECT_EQ(written_format(folder), 1u);
}

TEST_F(SkinPackTest, WritesTheSkinEverywhereAndTheCapeOnlyWhenWorn) {
  const std::string id = add_game("1.21.4");
  make_core();
  std::set<std::string> skins = {"pack.png", "assets/minecraft/textures/entity/steve.png",
                                 "assets/minecraft/textures/entity/alex.png"};
  for (const char* name : {"steve", "alex", "ari", "chris", "efan", "efe", "kai", "makena", "noor", "sunny", "zuri"}) {
    for (const char* model : {"wide", "slim"}) {
      skins.insert(std::string("assets/minecraft/textures/entity/player/") + model + "/" + name + ".png");
    }
  }
  const std::set<std::string> capes = {"assets/minecraft/textures/entity/cape.png",
                                       "assets/minecraft/textures/entity/elytra.png"};

  const std::string skin = save_look(false);
  ASSERT_TRUE(build_skin_pack(services, *core, id).ok());
  std::set<std::string> expected = skins;
  expected.insert("pack.mcmeta");
  EXPECT_EQ(pack_files(id), expected);
  for (const std::string& file : skins) EXPECT_EQ(read_file(pack_dir(id) / file), skin) << file;
  EXPECT_EQ(read_file(pack_dir(id) / "pack.mcmeta"), pack_mcmeta_text(46));
  EXPECT_EQ(read_file(game_dir(id) / "options.txt"), "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n");

  save_look(true);
  ASSERT_TRUE(build_skin_pack(services, *core, id).ok());
  expected.insert(capes.begin(), capes.end());
  EXPECT_EQ(pack_files(id), expected);
  const std::string page_cape = read_file(fs::path(TOLM_SOURCE_DIR) / "ui/public/wardrobe/tolm-cape.png");
  EXPECT_EQ(builtin_cape_png(), page_cape);
  for (const std::string& file : capes) EXPECT_EQ(read_file(pack_dir(id) / file), page_cape) << file;
  EXPECT_EQ(read_file(game_dir(id) / "options.txt"), "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n");
}

TEST_F(SkinPackTest, TheBuiltInCapeIsA64By32RgbaTexture) {
  const Result<std::string> checked = validate_texture_png(builtin_cape_png(), true);
  ASSERT_TRUE(checked.ok()) << checked.error();
  const testing::PngHeader header = testing::png_header(builtin_cape_png());
  EXPECT_EQ(header.width, 64u);
  EXPECT_EQ(header.height, 32u);
  EXPECT_EQ(header.bit_depth, 8);
  EXPECT_EQ(header.color_type, testing::kPngRgba);
}

TEST_F(SkinPackTest, ABuildFailsOnlyForTheLookOrTheGameFolder) {
  const std::string id = add_game("1.21.4");
  make_core();
  const struct {
    const char* label;
    std::optional<std::string> look;
    std::string game;
    const char* expected;
  } cases[] = {
      {"damaged look", "{", id, "The saved look is damaged. Choose a skin again."},
      {"skin not a data URL", R"({"skin": "data:image/jpeg;base64,QQ=="})", id, "Choose a PNG skin first."},
      {"skin badly encoded", R"({"skin": "data:image/png;base64,QR=="})", id, "Invalid PNG encoding."},
      {"game gone", R"({"skin": "data:image/png;base64,QQ=="})", "7c9e6679-7425-40de-944b-e07fc1f90ae7",
       "Game no longer exists."},
      {"no skin text", R"({"skin": 5, "cape": true})", id, "(ok)"},
      {"a look that is an array", "[1,2]", id, "(ok)"},
      {"no look", std::nullopt, id, "(ok)"},
  };
  for (const auto& c : cases) {
    fs::remove(data_dir() / "skin-studio.json");
    if (c.look) write_file(data_dir() / "skin-studio.json", *c.look);
    const Status built = build_skin_pack(services, *core, c.game);
    EXPECT_EQ(built.ok() ? "(ok)" : built.error(), c.expected) << c.label;
    EXPECT_FALSE(fs::exists(pack_dir(id))) << c.label;
  }
}

TEST_F(SkinPackTest, NothingIsWrittenThroughALinkOrIntoAFifo) {
  testing::TempDir outside;
  write_file(outside / "folder" / "keep.txt", "outside");
  write_file(outside / "options.txt", "gamma:0.5\n");
  const struct {
    const char* label;
    std::function<void(const fs::path& game, const fs::path& pack)> plant;
  } cases[] = {
      {"resourcepacks is a link",
       [&](const fs::path& game, const fs::path&) {
         fs::create_directories(game);
         fs::create_directory_symlink(outside / "folder", game / "resourcepacks");
       }},
      {"TOLM_Skin is a link",
       [&](const fs::path&, const fs::path& pack) {
         fs::create_directories(pack.parent_path());
         fs::create_directory_symlink(outside / "folder", pack);
       }},
      {"pack.png is a link",
       [&](const fs::path&, const fs::path& pack) {
         fs::create_directories(pack);
         fs::create_symlink(outside / "folder" / "keep.txt", pack / "pack.png");
       }},
      {"options.txt is a link",
       [&](const fs::path& game, const fs::path&) {
         fs::create_directories(game);
         fs::create_symlink(outside / "options.txt", game / "options.txt");
       }},
      {"pack.png is a FIFO",
       [&](const fs::path&, const fs::path& pack) {
         fs::create_directories(pack);
         ASSERT_EQ(mkfifo((pack / "pack.png").c_str(), 0600), 0);
       }},
  };
  std::vector<std::string> ids;
  for (size_t i = 0; i < std::size(cases); ++i) ids.push_back(add_game("1.21.4"));
  make_core();
  for (size_t i = 0; i < ids.size(); ++i) cases[i].plant(game_dir(ids[i]), pack_dir(ids[i]));
  save_look(true);
  EXPECT_TRUE(sync_skin_packs(services, *core).ok());

  std::vector<std::string> outside_files;
  for (const auto& entry : fs::recursive_directory_iterator(outside.path())) {
    outside_files.push_back(fs::relative(entry.path(), outside.path()).generic_string());
  }
  std::sort(outside_files.begin(), outside_files.end());
  EXPECT_EQ(outside_files, (std::vector<std::string>{"folder", "folder/keep.txt", "options.txt"}));
  EXPECT_EQ(read_file(outside / "folder" / "keep.txt"), "outside");
  EXPECT_EQ(read_file(outside / "options.txt"), "gamma:0.5\n");
  // The pack is still built where no link stands in the way, and the game still switched on.
  EXPECT_EQ(read_file(game_dir(ids[0]) / "options.txt"), "resourcePacks:[\"vanilla\",\"file/TOLM_Skin\"]\r\n");
  EXPECT_TRUE(fs::is_symlink(pack_dir(ids[2]) / "pack.png"));
  EXPECT_TRUE(fs::exists(pack_dir(ids[2]) / "assets/minecraft/textures/entity/steve.png"));
  EXPECT_TRUE(fs::exists(pack_dir(ids[3]) / "pack.png"));
  EXPECT_TRUE(fs::is_fifo(pack_dir(ids[4]) / "pack.png"));
  EXPECT_TRUE(fs::exists(pack_dir(ids[4]) / "assets/minecraft/textures/entity/steve.png"));
}

TEST_F(SkinPackTest, AnOptionsFileThatIsNotUtf8IsLeftAsItIs) {
  const std::string id = add_game("1.21.4");
  make_core();
  const std::string latin1 =
      "lang:fran\xE7"
      "ais\nresourcePacks:[]\n";
  write_file(game_dir(id) / "options.txt", latin1);
  save_look(false);
  ASSERT_TRUE(build_skin_pack(services, *core, id).ok());
  EXPECT_EQ(read_file(game_dir(id) / "options.txt"), latin1);
  EXPECT_TRUE(fs::exists(pack_dir(id) / "pack.png"));
}

}  // namespace
}  // namespace tolm::skins
