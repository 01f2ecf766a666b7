// Drop classification: the order of the drop targets and the suggested game, and what a dropped
// file or folder made here is classified as (or why it is refused).
#include "imports/drop_classification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/archive_listing.h"
#include "imports/imports.h"
#include "imports/kind_detection.h"
#include "imports/pack_loader.h"
#include "launchers/instance_fixtures.h"
#include "launchers/launchers.h"
#include "storage/instances.h"
#include "storage/path_safety.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::write_file;
using testing::ZipEntry;

// Checks drop classification in three layers: pure ordering of target objects, titles taken from
// paths, and whole classifications of archives and folders written to a temporary directory. The
// fixture's library holds a plain, a Fabric and a Quilt game, in that order, so a single drop can
// meet different verdicts side by side. Archive tests build a zip, classify its path against that
// library and compare the resulting JSON or the refusal text. Tests that depend on the selected
// game set it in the core's state before classifying, since the selection affects the order of the
// targets.
constexpr const char* kIdA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kIdB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kIdC = "b3b7ff47-5a4c-4b8b-9cb3-0a1a5d2b7c11";

// A target without an id shows up as "?", so it keeps its place in the compared order instead of
// throwing.
std::vector<std::string> ids_of(const std::vector<json>& targets) {
  std::vector<std::string> ids;
  for (const json& target : targets) ids.push_back(target.value("id", "?"));
  return ids;
}

// Compatibility outranks selection, and selection outranks library order. With A selected but
// incompatible, B and C come first and B is suggested; with none compatible, the selected B still
// leads the list, but nothing is suggested.
TEST(SortDropTargets, CompatibleFirstThenSelectedThenLibraryOrder) {
  const struct {
    const char* label;
    bool a, b, c;  // compatible
    std::optional<std::string> selected;
    std::vector<std::string> order;
    std::optional<std::string> suggested;
  } cases[] = {
      {"selected A incompatible", false, true, true, kIdA, {kIdB, kIdC, kIdA}, kIdB},
      {"selected A compatible", true, true, true, kIdA, {kIdA, kIdB, kIdC}, kIdA},
      {"none compatible, B selected", false, false, false, kIdB, {kIdB, kIdA, kIdC}, std::nullopt},
      {"C selected among compatible", true, false, true, kIdC, {kIdC, kIdA, kIdB}, kIdC},
      {"nothing selected", false, true, true, std::nullopt, {kIdB, kIdC, kIdA}, kIdB},
  };
  for (const auto& c : cases) {
    std::vector<json> targets = {
        {{"id", kIdA}, {"compatible", c.a}}, {{"id", kIdB}, {"compatible", c.b}}, {{"id", kIdC}, {"compatible", c.c}}};
    sort_drop_targets(targets, c.selected);
    // The suggestion is looked up in the sorted list, so the selected game wins whenever it is
    // compatible.
    EXPECT_EQ(ids_of(targets), c.order) << c.label;
    const json* suggested = first_compatible_target(targets);
    EXPECT_EQ(suggested ? std::optional<std::string>((*suggested)["id"]) : std::nullopt, c.suggested) << c.label;
  }
}

// A missing flag, the text "true" and the number 1 all count as incompatible. The target without
// an id is still compatible and sorts by its flag like the others.
TEST(SortDropTargets, OnlyTheJsonTrueIsCompatible) {
  std::vector<json> targets = {{{"id", "missing"}},
                               {{"id", "text"}, {"compatible", "true"}},
                               {{"id", "one"}, {"compatible", 1}},
                               {{"id", kIdA}, {"compatible", true}},
                               {{"compatible", true}}};
  sort_drop_targets(targets, "missing");
  // kIdA and "?" lead as the two compatible targets, and "missing" heads the rest because it is
  // selected. "text" stays before "one", which is input order and not alphabetical, so ties must
  // keep the order they came in.
  EXPECT_EQ(ids_of(targets), (std::vector<std::string>{kIdA, "?", "missing", "text", "one"}));
  EXPECT_EQ(first_compatible_target({}), nullptr);
  // After the sort, indexes 3 and 4 are "text" and "one": both incompatible and neither selected,
  // so neither ranks before the other.
  EXPECT_EQ(cmp_drop_targets(targets[3], targets[4], std::nullopt), std::weak_ordering::equivalent);
}

TEST(TitleFromFileName, FinalComponent) {
  EXPECT_EQ(title_from_file_name("/a/pack.zip"), "pack.zip");
  // A trailing slash doesn't empty the title, while "..", the root and an empty path have no
  // usable final name and give an empty one.
  EXPECT_EQ(title_from_file_name("/a/World/"), "World");
  EXPECT_EQ(title_from_file_name("/a/.."), "");
  EXPECT_EQ(title_from_file_name("/"), "");
  EXPECT_EQ(title_from_file_name(""), "");
  // File names on Linux are raw bytes, but JSON text must be valid UTF-8. The invalid byte becomes
  // the three-byte replacement character and the characters around it survive.
  EXPECT_EQ(title_from_file_name("/a/b\xffz.jar"), "b\xef\xbf\xbdz.jar");
}

// The loader's form tells the games apart: none for a plain game, a bare version for Fabric, and a
// "quilt:" prefix for Quilt.
model::Game game(const char* id, const char* name, const char* version, std::optional<std::string> loader) {
  model::Game g = testing::sample_game(id, name);
  g.version = version;
  g.loader = std::move(loader);
  return g;
}

class ClassifyDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core = testing::core_with_games(data.path(),
                                    {game(kIdA, "Plain", "1.21", std::nullopt), game(kIdB, "Fabric", "1.21", "0.16.0"),
                                     game(kIdC, "Quilt", "1.20.1", "quilt:0.26.0")});
  }

  Result<json> classify(const fs::path& path) { return classify_drop(*core, path.string()); }
  // A drop that is accepted yields "(classified)", so an unexpected success fails the comparison
  // with a readable value.
  std::string error_of(const fs::path& path) {
    const Result<json> classified = classify(path);
    return classified.ok() ? "(classified)" : classified.error();
  }
  fs::path zip(const std::string& name, const std::vector<ZipEntry>& entries) {
    testing::write_zip(outside / name, entries);
    return outside / name;
  }
  static ZipEntry meta(std::string name, const json& content) {
    return ZipEntry{.name = std::move(name), .data = content.dump()};
  }
  // Passing nullopt leaves the name key out altogether, which is how a pack without a name is
  // made; an explicit null would be a different input.
  static ZipEntry index(const json& dependencies, std::optional<std::string> name = "Adventure") {
    json value = {
        {"formatVersion", 1}, {"game", "minecraft"}, {"dependencies", dependencies}, {"files", json::array()}};
    if (name) value["name"] = *name;
    return meta("modrinth.index.json", value);
  }

  // Members are destroyed in reverse order, so the fixture lets go of the core before the
  // temporary directories are removed.
  testing::TempDataDir data;
  testing::TempDir outside;
  std::shared_ptr<model::Core> core;
};

// The plain game is selected yet comes last, because it can't load the mod. The Quilt game accepts
// a Fabric mod, and its differing Minecraft version doesn't count against it, as this mod's
// metadata states no requirement. Comparing the whole object also catches added or lost keys.
TEST_F(ClassifyDropTest, FabricModAgainstEachGame) {
  core->state.with([](model::Data& library) { library.selected_game = kIdA; });
  const Result<json> classified =
      classify(zip("sodium.jar", {meta("fabric.mod.json", {{"id", "sodium"}, {"name", "Sodium"}})}));
  ASSERT_TRUE(classified.ok()) << classified.error();
  const json expected = {
      {"kind", "mod"},
      {"title", "Sodium"},
      {"source", (outside / "sodium.jar").string()},
      {"suggested", kIdB},
      {"newGame", nullptr},
      {"targets",
       {{{"id", kIdB},
         {"name", "Fabric"},
         {"version", "1.21"},
         {"loader", "0.16.0"},
         {"compatible", true},
         {"reason", nullptr}},
        {{"id", kIdC},
         {"name", "Quilt"},
         {"version", "1.20.1"},
         {"loader", "quilt:0.26.0"},
         {"compatible", true},
         {"reason", nullptr}},
        {{"id", kIdA},
         {"name", "Plain"},
         {"version", "1.21"},
         {"loader", nullptr},
         {"compatible", false},
         {"reason", "Needs a Fabric or Quilt game."}}}},
  };
  EXPECT_EQ(*classified, expected);
}

// Extensions match in any letter case. A mod or pack without a name takes its file name as title,
// extension included, but the new game proposed for a nameless pack is called "Modrinth pack".
// Only packs propose a new game; for mods and worlds the field is null.
TEST_F(ClassifyDropTest, TitlesAndNewGames) {
  const json quilt_named = {{"quilt_loader", {{"id", "q"}, {"metadata", {{"name", "Quilted"}}}}}};
  const struct {
    const char* label;
    fs::path file;
    std::string kind;
    std::string title;
    json new_game;
  } cases[] = {
      {"quilt mod by its metadata name", zip("q.jar", {meta("quilt.mod.json", quilt_named)}), "mod", "Quilted",
       nullptr},
      {"fabric mod without a name", zip("mod.JAR", {meta("fabric.mod.json", {{"id", "m"}})}), "mod", "mod.JAR",
       nullptr},
      {"pack by its name",
       zip("Pack.MRPACK", {index({{"minecraft", "1.21"}, {"fabric-loader", "0.16.0"}})}),
       "mrpack",
       "Adventure",
       {{"loader", "0.16.0"}, {"name", "Adventure"}, {"version", "1.21"}}},
      {"pack without a name",
       zip("pack.mrpack", {index({{"minecraft", "1.21"}}, std::nullopt)}),
       "mrpack",
       "pack.mrpack",
       {{"loader", nullptr}, {"name", "Modrinth pack"}, {"version", "1.21"}}},
      {"world by its file name", zip("My World.zip", {{.name = "My World/level.dat", .data = "x"}}), "world",
       "My World.zip", nullptr},
  };
  for (const auto& c : cases) {
    const Result<json> classified = classify(c.file);
    ASSERT_TRUE(classified.ok()) << c.label << ": " << classified.error();
    EXPECT_EQ((*classified)["kind"], c.kind) << c.label;
    EXPECT_EQ((*classified)["title"], c.title) << c.label;
    EXPECT_EQ((*classified)["newGame"], c.new_game) << c.label;
  }
}

TEST_F(ClassifyDropTest, PackTargetsAndAWorldFitsEveryGame) {
  core->state.with([](model::Data& library) { library.selected_game = kIdC; });
  const Result<json> pack = classify(zip("p.mrpack", {index({{"minecraft", "1.21"}, {"fabric-loader", "0.15.0"}})}));
  ASSERT_TRUE(pack.ok()) << pack.error();
  // The pack asks for loader 0.15.0 and the Fabric game has 0.16.0, so a newer loader satisfies
  // it.
  EXPECT_EQ((*pack)["suggested"], kIdB);
  // Index 1 is the Quilt game, first among the incompatible ones because it is selected; its
  // 1.20.1 is the reason given. Index 2 is the plain game, whose version fits but which has no
  // loader.
  EXPECT_EQ((*pack)["targets"][1]["reason"], "Pack needs Minecraft 1.21.");
  EXPECT_EQ((*pack)["targets"][2]["reason"], "Pack needs Fabric 0.15.0.");

  const Result<json> world = classify(zip("w.zip", {{.name = "level.dat", .data = "x"}}));
  ASSERT_TRUE(world.ok()) << world.error();
  // With every game compatible, only the selection reorders the list: C moves to the front, and A
  // and B keep library order.
  EXPECT_EQ(ids_of((*world)["targets"].get<std::vector<json>>()), (std::vector<std::string>{kIdC, kIdA, kIdB}));
  EXPECT_EQ((*world)["suggested"], kIdC);
  for (const json& target : (*world)["targets"]) EXPECT_EQ(target["reason"], nullptr);
}

TEST_F(ClassifyDropTest, EmptyLibrary) {
  // Replaces the core from SetUp with one that has no games. Classification must still succeed,
  // with an empty array of targets and not null.
  core = testing::core_with_games(data.path(), {});
  const Result<json> classified = classify(zip("w.zip", {{.name = "level.dat", .data = "x"}}));
  ASSERT_TRUE(classified.ok()) << classified.error();
  EXPECT_EQ((*classified)["targets"], json::array());
  EXPECT_EQ((*classified)["suggested"], nullptr);
}

// The first three archives hold a level.dat that would make a .zip a world, so the name alone
// refuses them. ".zip" counts as having no extension, since a leading dot starts a hidden name.
TEST_F(ClassifyDropTest, Refusals) {
  const std::string not_supported = "Drop a .jar mod, a .zip pack or world, a .mrpack, or a launcher folder.";
  write_file(outside / "real.zip", "x");
  // The link points at a file that is no archive either, yet the expected error is the one for
  // links, so the link must be refused before its target is read as a zip.
  fs::create_symlink(outside / "real.zip", outside / "linked.zip");
  const struct {
    const char* label;
    fs::path path;
    std::string expected;
  } cases[] = {
      {"7z", zip("pack.7z", {{.name = "level.dat", .data = "x"}}), not_supported},
      {"no extension", zip("notes", {{.name = "level.dat", .data = "x"}}), not_supported},
      {"hidden name", zip(".zip", {{.name = "level.dat", .data = "x"}}), not_supported},
      {"vanished", outside / "gone.zip", "The dropped item no longer exists."},
      {"link", outside / "linked.zip", storage::kLinksRefused},
      {"not an archive", outside / "real.zip", kNotAnArchive},
      {"forge mod", zip("forge.jar", {{.name = "META-INF/mods.toml", .data = "x"}}), kForgeModArchive},
      {"forge pack", zip("f.mrpack", {index({{"minecraft", "1.20.1"}, {"forge", "47.2.0"}})}),
       "This pack needs Forge, which TOLM doesn't support yet. Fabric, Quilt and Vanilla packs work."},
      {"pack without dependencies", zip("d.mrpack", {meta("modrinth.index.json", {{"formatVersion", 1}})}),
       kPackDependenciesMissing},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.path), c.expected) << c.label;
}

TEST_F(ClassifyDropTest, Folders) {
  fs::create_directories(outside / "Empty");
  write_file(outside / ".minecraft/saves/World/level.dat", "x");
  // An empty folder is accepted as a launcher too, and the result carries only kind and title. If
  // classification fails, value_or gives null, so the failure shows as a mismatch.
  EXPECT_EQ(classify(outside / "Empty").value_or(json()), json({{"kind", "launcher"}, {"title", "Empty"}}));
  EXPECT_EQ(classify(outside / ".minecraft").value_or(json()), json({{"kind", "launcher"}, {"title", ".minecraft"}}));

  const fs::path instance = outside / "Prism/instances/Fab";
  launchers::fixtures::fabric_instance(instance, "Fabulous");
  const Result<json> classified = classify(instance);
  ASSERT_TRUE(classified.ok()) << classified.error();
  // The instance is read a second time, directly, to check that the drop passes on the same data.
  // The literal name and version below guard against both readings being wrong in the same way.
  const std::optional<storage::DiscoveredInstance> read = launchers::read_launcher_instance(instance);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*classified, json({{"instance", storage::to_json(*read)}, {"kind", "instance"}}));
  EXPECT_EQ((*classified)["instance"]["name"], "Fabulous");
  EXPECT_EQ((*classified)["instance"]["version"], "1.20.1");
  // The twelve characters are the opening brace, the quoted key and its colon. They pin the key
  // order of the serialized text, which comparing JSON values can't see.
  EXPECT_EQ(classified->dump().substr(0, 12), R"({"instance":)");

  launchers::fixtures::curseforge_instance(outside / "CurseForge/Pack", {{"name", "Pack"}, {"gameVersion", "1.20.1"}});
  const Result<json> curseforge = classify(outside / "CurseForge/Pack");
  ASSERT_TRUE(curseforge.ok()) << curseforge.error();
  EXPECT_EQ((*curseforge)["kind"], "instance");
  EXPECT_EQ((*curseforge)["instance"]["source"], "CurseForge");
}

}  // namespace
}  // namespace tolm::imports
