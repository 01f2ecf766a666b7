// The asset layouts of old versions: which folder ${game_assets} names for an index, the copies
// the install builds from the object store, and what stops them.
#include "engine/asset_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "support/digests.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

// Each test shares one plan whose index is called legacy, so the index is read from
// indexes/legacy.json and a virtual folder is named legacy too.
class AssetLayoutTest : public ::testing::Test {
 protected:
  AssetLayoutTest() { plan.version = {{"assetIndex", {{"id", "legacy"}}}}; }

  fs::path game() const { return data / "games" / testing::kGameId; }
  fs::path index_file() const { return data / "cache/assets/indexes/legacy.json"; }

  // The index with `members` beside its objects, each object stored in the object store.
  void store_index(const json& members, const std::map<std::string, std::string>& stored) {
    // Any "objects" in members is overwritten with entries whose hash and size match the stored
    // bytes. A case that needs wrong entries must write the index file itself.
    json index = members;
    index["objects"] = json::object();
    for (const auto& [name, bytes] : stored) {
      const std::string hash = testing::sha1_hex(bytes);
      index["objects"][name] = {{"hash", hash}, {"size", bytes.size()}};
      // The store files an object under the first two digits of its hash, then under the whole
      // hash.
      write_file(data / "cache/assets/objects" / hash.substr(0, 2) / hash, bytes);
    }
    write_file(index_file(), index.dump());
  }

  testing::TempDataDir data;
  std::shared_ptr<model::Core> core = testing::core_with_games(data.path(), {testing::sample_game()});
  Plan plan;
  // The sizes matter to the tests: "click" has five bytes and "done" four.
  const std::map<std::string, std::string> objects{{"sound/random/click.ogg", "click"}, {"lang/en_US.lang", "done"}};
};

TEST_F(AssetLayoutTest, TheIndexDecidesTheFolderAndTheCopies) {
  // The resources folder wins when both flags are set, and a flag that is not a boolean, such as
  // "true" or 1, counts as not set.
  const struct {
    const char* label;
    json members;
    std::string folder;  // below the data directory
    bool copies;
  } cases[] = {
      {"virtual", {{"virtual", true}}, "cache/assets/virtual/legacy", true},
      {"map to resources", {{"map_to_resources", true}}, std::string("games/") + testing::kGameId + "/resources", true},
      {"both",
       {{"map_to_resources", true}, {"virtual", true}},
       std::string("games/") + testing::kGameId + "/resources",
       true},
      {"neither", json::object(), "cache/assets", false},
      {"flags that are no booleans", {{"map_to_resources", "true"}, {"virtual", 1}}, "cache/assets", false},
  };
  for (const auto& c : cases) {
    // Clears the copies of the case before, which could otherwise pass for copies made by this
    // one.
    fs::remove_all(data / "cache/assets/virtual");
    fs::remove_all(game() / "resources");
    store_index(c.members, objects);
    EXPECT_EQ(game_assets_folder(data.path(), game(), plan), data / c.folder) << c.label;
    const Status laid = lay_out_assets(*core, game(), plan);
    ASSERT_TRUE(laid.ok()) << c.label << ": " << laid.error();
    for (const auto& [name, bytes] : objects) {
      if (c.copies) {
        EXPECT_EQ(read_file(data / c.folder / name), bytes) << c.label << " " << name;
      } else {
        EXPECT_FALSE(fs::exists(data / c.folder / name)) << c.label << " " << name;
      }
    }
    // Without copies, not even an empty virtual folder may appear.
    EXPECT_FALSE(fs::exists(data / "cache/assets/virtual") && !c.copies) << c.label;
  }
}

TEST_F(AssetLayoutTest, WithoutAReadableIndexTheObjectStoreIsNamed) {
  // A missing index, a plan that names none and an index that does not parse all lead to the
  // object store, without an error.
  EXPECT_EQ(game_assets_folder(data.path(), game(), plan), data / "cache/assets");
  EXPECT_EQ(game_assets_folder(data.path(), game(), Plan{}), data / "cache/assets");
  write_file(index_file(), "not json");
  EXPECT_EQ(game_assets_folder(data.path(), game(), plan), data / "cache/assets");
}

// The launch reads only the index's two flags; it names the folder that the whole index, read by
// the strict reader, names.
TEST_F(AssetLayoutTest, TheFlagsAloneNameTheFolderTheWholeIndexNames) {
  // With the outer object these nest 126 + 1 + 1 = 128 and 128 + 1 = 129 levels, so the two
  // readers must also agree on how deep a text may go.
  const std::string deep_object = std::string(126, '[') + "{\"virtual\": true}" + std::string(126, ']');
  const std::string too_deep = std::string(128, '[') + "true" + std::string(128, ']');
  // No folder is listed with the texts, since the strict reader supplies the expected one.
  // Repeated keys appear in both orders to tell a reader that takes the first from one that takes
  // the last, and flags inside other values must not be mistaken for the index's own.
  const std::string texts[] = {
      R"({"virtual": true, "objects": {}})",
      R"({"objects": {"a": {"hash": "x", "size": 1}}, "map_to_resources": true, "virtual": true})",
      R"({"virtual": true, "virtual": false})",
      R"({"virtual": false, "virtual": true})",
      R"({"virtual": {"virtual": true}})",
      R"({"virtual": [true]})",
      R"({"virtual": true, "objects": {"virtual": false, "map_to_resources": true}})",
      R"({"objects": {"map_to_resources": true}})",
      R"({"map_to_resources": null, "virtual": "true"})",
      R"([{"virtual": true}])",
      R"({"virtual": true} trailing)",
      R"({"virtual": true,})",
      "\xEF\xBB\xBF{\"virtual\": true}",
      R"({"virtual": tru})",
      "{\"virtual\": true, \"a\": " + deep_object + "}",
      "{\"virtual\": true, \"a\": " + too_deep + "}",
      "",
  };
  for (const std::string& text : texts) {
    write_file(index_file(), text);
    const Result<json> index = catalog::read_json_file(index_file());
    // An index the strict reader refuses counts as one without flags.
    const AssetLayout layout = index.ok() ? asset_layout(*index) : AssetLayout::kObjects;
    const fs::path named = layout == AssetLayout::kVirtual     ? data / "cache/assets/virtual/legacy"
                           : layout == AssetLayout::kResources ? game() / "resources"
                                                               : data / "cache/assets";
    EXPECT_EQ(game_assets_folder(data.path(), game(), plan), named) << text.substr(0, 120);
  }
}

// A copy of the object's size is kept as it is; one of another size, or a half-made one, is
// replaced; nothing is left beside the copies.
TEST_F(AssetLayoutTest, ACopyInPlaceIsKeptAndAWrongOneReplaced) {
  store_index({{"virtual", true}}, objects);
  const fs::path folder = data / "cache/assets/virtual/legacy";
  // Five bytes like the real object but different ones: the copy stays, which shows that only the
  // size is compared. The next file has eight bytes instead of four and is replaced.
  write_file(folder / "sound/random/click.ogg", "CLICK");
  write_file(folder / "lang/en_US.lang", "too long");
  const Status laid = lay_out_assets(*core, game(), plan);
  ASSERT_TRUE(laid.ok()) << laid.error();
  EXPECT_EQ(read_file(folder / "sound/random/click.ogg"), "CLICK");
  EXPECT_EQ(read_file(folder / "lang/en_US.lang"), "done");
  // Counts every regular file below the folder, so a temporary file left behind would make it more
  // than two.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(AssetLayoutTest, WhatStopsTheCopies) {
  // The target of the link lies outside the data directory; it must stay empty, or something was
  // written through the link.
  testing::TempDir elsewhere;
  const std::string linked = (game() / "resources").string() + ": Links and junctions are not permitted here.";
  const struct {
    const char* label;
    json index;
    bool link_resources;
    bool cancelled;
    std::string message;
  } cases[] = {
      {"a linked resources folder", {{"map_to_resources", true}}, true, false, linked},
      {"a name that climbs out",
       {{"map_to_resources", true}, {"objects", {{"../outside.ogg", {{"hash", std::string(40, 'a')}, {"size", 1}}}}}},
       false,
       false,
       "Unsafe archive path."},
      {"a hash that is no path",
       {{"virtual", true}, {"objects", {{"a.ogg", {{"hash", "../../../../etc/passwd"}, {"size", 1}}}}}},
       false,
       false,
       "Invalid asset hash."},
      {"a cancel", {{"virtual", true}}, false, true, "Cancelled. Verified files are kept for the next attempt."},
  };
  for (const auto& c : cases) {
    // For a link this removes only the link, not the folder it points to.
    fs::remove_all(game() / "resources");
    // These indexes are written as they stand, because store_index would replace their bad entries
    // with good ones.
    if (c.index.contains("objects")) {
      write_file(index_file(), c.index.dump());
    } else {
      store_index(c.index, objects);
    }
    if (c.link_resources) {
      fs::create_directories(game());
      fs::create_directory_symlink(elsewhere.path(), game() / "resources");
    }
    core->cancel = c.cancelled;
    const Status laid = lay_out_assets(*core, game(), plan);
    // The placeholder makes an unexpected success show up as a mismatch, without asking a good
    // status for its error.
    EXPECT_EQ(laid.ok() ? "(laid out)" : laid.error(), c.message) << c.label;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.label;
    EXPECT_FALSE(fs::exists(data / "outside.ogg")) << c.label;
  }
  // The last case leaves the cancel set; it is cleared so that the missing index is what stops the
  // next call.
  core->cancel = false;
  fs::remove(index_file());
  // Here a missing index is an error, whereas game_assets_folder falls back to the object store
  // for the same state.
  const Status unread = lay_out_assets(*core, game(), plan);
  EXPECT_EQ(unread.ok() ? "(laid out)" : unread.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tolm::engine
