// Content kinds and fit: what an archive is judged to be from its listing, whether a mod or pack
// fits a game, a resource pack's formats against client jars made here, and the dependency rows of
// a Fabric mod against a game folder made here.
#include "imports/kind_detection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/receipt.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using Entries = std::vector<std::string>;

// Starts from the sample game so that its id stays the one TargetSummaryTest builds its folder
// from, then sets the two fields the checks depend on. A loader of nullopt is a vanilla game, a
// bare version such as "0.16.5" a Fabric one, and the prefix "quilt:" marks Quilt.
model::Game game(std::string version, std::optional<std::string> loader) {
  model::Game g = testing::sample_game();
  g.version = std::move(version);
  g.loader = std::move(loader);
  return g;
}

// Each row pairs a listing with the metadata parsed from it. Between them the rows fix the
// precedence: mod metadata wins over a pack.mcmeta beside it, assets win over data, and a pack
// beside a level.dat or a shaders folder is ambiguous rather than a guess.
TEST(ClassifyArchive, KindsAndRefusals) {
  const json fabric = {{"id", "sodium"}};
  const json pack = {{"pack", {{"pack_format", 34}}}};
  const struct {
    const char* label;
    // Paths as an archive lists them, where a folder may have its own entry ending in a slash. The
    // macOS rows mix in .DS_Store and __MACOSX entries, which must neither hide a wrapping root
    // folder nor count as content: a level.dat under __MACOSX is not a world.
    Entries entries;
    // Parsed documents by entry name, given apart from the listing. A marker may therefore be
    // listed without metadata: a wrapped Pack/pack.mcmeta is still judged from its path alone,
    // while a fabric.mod.json whose value is null does not make a mod.
    json meta;
    // Either the kind or the refusal text. Rows that spell a refusal out pin its wording; the ones
    // using a constant check that the same case was reached.
    std::string expected;
  } cases[] = {
      {"fabric mod beside a pack.mcmeta",
       {"fabric.mod.json", "pack.mcmeta", "assets/x.png"},
       {{"fabric.mod.json", fabric}, {"pack.mcmeta", pack}},
       "mod"},
      {"forge jar that also carries fabric.mod.json",
       {"META-INF/mods.toml", "fabric.mod.json"},
       {{"fabric.mod.json", fabric}},
       "mod"},
      {"quilt mod", {"quilt.mod.json"}, {{"quilt.mod.json", json::object()}}, "mod"},
      {"metadata that is null does not count",
       {"fabric.mod.json", "META-INF/mods.toml"},
       {{"fabric.mod.json", nullptr}},
       "This is a Forge or NeoForge mod. TOLM games run Vanilla, Fabric or Quilt."},
      {"modrinth pack", {"modrinth.index.json"}, {{"modrinth.index.json", json::object()}}, "mrpack"},
      {"only mods.toml and classes", {"META-INF/mods.toml", "a/B.class"}, json::object(), kForgeModArchive},
      {"lower-case marker is no marker", {"meta-inf/mods.toml", "a/B.class"}, json::object(), kAmbiguousArchive},
      {"wrapped resource pack", {"Pack/", "Pack/pack.mcmeta", "Pack/assets/x.png"}, json::object(), "resource"},
      {"top-level resource pack", {"pack.mcmeta", "assets/x.png"}, {{"pack.mcmeta", pack}}, "resource"},
      {"data pack",
       {"pack.mcmeta", "data/x/y.json"},
       {{"pack.mcmeta", pack}},
       "This is a data pack, which belongs to one world. Open the game's Worlds tab, open the world's folder, and put "
       "it in datapacks."},
      {"wrapped data pack", {"D/pack.mcmeta", "D/data/x.json"}, json::object(), kDataPackArchive},
      {"pack with data and assets", {"pack.mcmeta", "data/x", "assets/y"}, {{"pack.mcmeta", pack}}, "resource"},
      {"pack beside a world", {"pack.mcmeta", "w/level.dat"}, {{"pack.mcmeta", pack}}, kAmbiguousArchive},
      {"pack beside shaders", {"pack.mcmeta", "shaders/a.fsh"}, {{"pack.mcmeta", pack}}, kAmbiguousArchive},
      {"world", {"world/level.dat", "world/region/r.0.0.mca"}, json::object(), "world"},
      {"world at the top", {"level.dat"}, json::object(), "world"},
      {"two worlds", {"a/level.dat", "b/level.dat"}, json::object(), "world"},
      {"world beside top-level shaders",
       {"world/level.dat", "world/region/r.0.0.mca", "shaders/final.fsh"},
       json::object(),
       kAmbiguousArchive},
      {"level.dat in a name is no world", {"notlevel.dat"}, json::object(), kAmbiguousArchive},
      {"shader pack", {"shaders/final.fsh"}, json::object(), "shader"},
      {"wrapped shader pack", {"BSL/", "BSL/shaders/final.fsh"}, json::object(), "shader"},
      {"nested shaders outside a root", {"a/shaders/x", "b"}, json::object(), kAmbiguousArchive},
      {"nothing known", {"readme.txt"}, json::object(), kAmbiguousArchive},
      {"empty",
       {},
       json::object(),
       "This archive is ambiguous or unsupported. Use a Fabric or Quilt mod, resource pack, shader pack, one world, or "
       "Modrinth pack."},
      {"resource pack zipped on macOS",
       {"MyPack/", "MyPack/pack.mcmeta", "MyPack/assets/x.png", "MyPack/.DS_Store", "__MACOSX/", "__MACOSX/MyPack/",
        "__MACOSX/MyPack/._pack.mcmeta", "__MACOSX/MyPack/assets/._x.png"},
       json::object(),
       "resource"},
      {"shader pack zipped on macOS",
       {"BSL/shaders/final.fsh", ".DS_Store", "__MACOSX/BSL/shaders/._final.fsh"},
       json::object(),
       "shader"},
      {"world zipped on macOS",
       {"World/level.dat", "World/.DS_Store", "__MACOSX/World/._level.dat"},
       json::object(),
       "world"},
      {"only macOS metadata", {"__MACOSX/x/level.dat", "a/.DS_Store"}, json::object(), kAmbiguousArchive},
  };
  for (const auto& c : cases) {
    const Result<std::string> kind = classify_archive(c.entries, c.meta);
    // A kind and an error are both text, so one column can hold either. The label tells which row
    // failed, since the loop goes on after a mismatch.
    EXPECT_EQ(kind.ok() ? *kind : kind.error(), c.expected) << c.label;
  }
}

// The root counts as a prefix only together with its slash. That is why "Packs/x" and the bare
// "Pack" come back unchanged, while "Pack/" becomes empty.
TEST(StripPackRoot, OnlyTheRootAndItsSlash) {
  const std::optional<std::string> root = "Pack";
  EXPECT_EQ(strip_pack_root("Pack/assets/x.png", root), "assets/x.png");
  EXPECT_EQ(strip_pack_root("Pack/", root), "");
  EXPECT_EQ(strip_pack_root("Pack", root), "Pack");
  EXPECT_EQ(strip_pack_root("Packs/x", root), "Packs/x");
  EXPECT_EQ(strip_pack_root("Pack/x", std::nullopt), "Pack/x");
}

TEST(FindMinecraftDependency, FirstObjectWithTheId) {
  // The first three elements must be passed over without an error: a plain string, an object with
  // no id, and an id that is a number. Two objects then match, and the earlier one has to win.
  const json depends = json::array({"minecraft", json{{"versions", "x"}}, json{{"id", 5}},
                                    json{{"id", "minecraft"}, {"versions", "first"}},
                                    json{{"id", "minecraft"}, {"versions", "second"}}});
  const json* found = find_minecraft_dependency(depends);
  // Stops the test here when nothing was found, because the next line dereferences the pointer.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ((*found)["versions"], "first");
  EXPECT_EQ(find_minecraft_dependency(json::array({json{{"id", "fabric"}}})), nullptr);
  // An object is not searched even though it carries the wanted id itself; the dependencies have
  // to be an array.
  EXPECT_EQ(find_minecraft_dependency(json::object({{"id", "minecraft"}})), nullptr);
}

// The loader is tested as well as the Minecraft version. A Fabric mod runs on Fabric and Quilt
// games, a Quilt mod on Quilt games alone, and metadata without a usable Minecraft requirement
// sets no limit on the version.
TEST(CheckModRequirements, LoaderAndMinecraftVersion) {
  // Names no minecraft at all, so the version of the game cannot refuse it and just the loader
  // decides.
  const json fabric_any = {{"fabric.mod.json", {{"id", "a"}, {"depends", {{"fabricloader", "*"}}}}}};
  // The array lists alternatives, while the parts inside one string must hold together. Minecraft
  // 1.21.1 fails "<1.21" and is not 1.19.x, so it is refused; 1.19.2 fails the first element but
  // meets the second and fits. The refusal prints the whole array as JSON.
  const json fabric_range = {
      {"fabric.mod.json", {{"depends", {{"minecraft", json::array({">=1.20 <1.21", "1.19.x"})}}}}}};
  const json fabric_text = {{"fabric.mod.json", {{"depends", {{"minecraft", "~1.20"}}}}}};
  // A requirement that is neither text nor an array is ignored instead of refused, so this mod
  // fits 1.21.
  const json fabric_number = {{"fabric.mod.json", {{"depends", {{"minecraft", 5}}}}}};
  // Quilt keeps its dependencies one level deeper, under quilt_loader. Taking any JSON value lets
  // a row pass the string "x" and show that a list of the wrong type restricts nothing.
  const auto quilt_mod = [](json depends) {
    return json{{"quilt.mod.json", {{"quilt_loader", {{"depends", std::move(depends)}}}}}};
  };
  // The plain string "fabric" comes first so that the search has to step over it to reach the
  // minecraft object.
  const json quilt_120 = quilt_mod(json::array({"fabric", json{{"id", "minecraft"}, {"versions", ">=1.20"}}}));
  const json quilt_no_versions = quilt_mod(json::array({json{{"id", "minecraft"}}}));
  // Has no loader key and thus asks for a vanilla game. The 1.20.1 target has the right loader,
  // which leaves the Minecraft version as the reason for the refusal.
  const json pack = {{"modrinth.index.json", {{"dependencies", {{"minecraft", "1.21"}}}}}};
  const struct {
    const char* label;
    model::Game target;
    json meta;
    // Selects the check to run. The last row passes Fabric metadata with the kind "resource" to a
    // vanilla game and still fits, because mod rules apply to mods alone.
    const char* kind;
    std::string expected;
  } cases[] = {
      {"fabric mod without minecraft on fabric", game("1.21.1", "0.16.5"), fabric_any, "mod", "fits"},
      {"fabric mod on quilt", game("1.21.1", "quilt:0.26.0"), fabric_any, "mod", "fits"},
      {"fabric mod on vanilla", game("1.21.1", std::nullopt), fabric_any, "mod", "Needs a Fabric or Quilt game."},
      {"array requirement missed", game("1.21.1", "0.16.5"), fabric_range, "mod",
       R"(Made for Minecraft [">=1.20 <1.21","1.19.x"].)"},
      {"array requirement met by one element", game("1.19.2", "0.16.5"), fabric_range, "mod", "fits"},
      {"text requirement missed", game("1.21", "0.16.5"), fabric_text, "mod", "Made for Minecraft ~1.20."},
      {"requirement of another type", game("1.21", "0.16.5"), fabric_number, "mod", "fits"},
      {"quilt mod on fabric", game("1.20.4", "0.16.5"), quilt_120, "mod", "Needs a Quilt game."},
      {"quilt mod on vanilla", game("1.20.4", std::nullopt), quilt_120, "mod", "Needs a Quilt game."},
      {"quilt mod too new", game("1.19.4", "quilt:0.26.0"), quilt_120, "mod", "Made for Minecraft >=1.20."},
      {"quilt mod fits", game("1.20.4", "quilt:0.26.0"), quilt_120, "mod", "fits"},
      {"quilt minecraft without versions", game("1.20.4", "quilt:0.26.0"), quilt_no_versions, "mod", "fits"},
      {"quilt depends not an array", game("1.20.4", "quilt:0.26.0"), quilt_mod("x"), "mod", "fits"},
      {"pack by its loader", game("1.20.1", std::nullopt), pack, "mrpack", "Pack needs Minecraft 1.21."},
      {"other kinds fit", game("1.20.1", std::nullopt), fabric_any, "resource", "fits"},
  };
  for (const auto& c : cases) {
    const Status status = check_mod_requirements(c.target, c.meta, c.kind);
    // A Status that succeeded carries no text, so "fits" takes its place and both outcomes compare
    // as strings.
    EXPECT_EQ(status.ok() ? "fits" : status.error(), c.expected) << c.label;
  }
}

// Puts client jars where the format check looks for them, under the data folder's cache, so a test
// chooses which versions count as installed by writing their jars. A version without a jar is one
// whose client format is unknown.
class ResourceFormatTest : public ::testing::Test {
 protected:
  fs::path client_of(const std::string& version) { return data / "cache" / "versions" / version / "client.jar"; }
  // The folders must exist before the jar is written. The entry is deflated, so reading it back
  // also exercises decompression. Calling this again for the same version replaces the jar, which
  // ClientFormatsRead relies on.
  void write_client(const std::string& version, std::string version_json) {
    fs::create_directories(client_of(version).parent_path());
    testing::write_zip(client_of(version),
                       {{.name = "version.json", .data = std::move(version_json), .deflate = true}});
  }
  // The game is vanilla because the loader plays no part in pack formats. The prefix keeps a note
  // and a refusal apart in the one string that the table compares.
  std::string check(const std::string& version, const json& mcmeta) {
    const Result<std::string> note =
        check_resource_pack_format(data.path(), game(version, std::nullopt), json{{"pack.mcmeta", mcmeta}});
    return note.ok() ? "note: " + *note : "refused: " + note.error();
  }

  // GoogleTest builds a new fixture for each test, so jars written by one test are not seen by
  // another.
  testing::TempDataDir data;
};

// Whatever cannot be read as a whole, non-negative format gives nullopt rather than an error;
// PackFormatsAgainstTheClient shows how an unknown format is then reported.
TEST_F(ResourceFormatTest, ClientFormatsRead) {
  // Ends inside an open string so that a row can fill it to an exact size. This prefix has 39
  // bytes and the closing quote and brace take 2, so 65,495 letters make 65,536 bytes, the largest
  // version.json still read. One letter more gives nullopt although the JSON is valid and states
  // 34.
  const std::string padded = R"({"pack_version":{"resource":34},"pad":")";
  const struct {
    const char* label;
    std::string version_json;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"a number", R"({"pack_version":{"resource":34,"data":48}})", 34},
      {"major of an object", R"({"pack_version":{"resource":{"major":46,"minor":1}}})", 46},
      {"negative", R"({"pack_version":{"resource":-1}})", std::nullopt},
      {"fraction", R"({"pack_version":{"resource":34.5}})", std::nullopt},
      {"old key only", R"({"pack_version":{"resource_major":34}})", std::nullopt},
      {"not JSON", "{", std::nullopt},
      {"65,536 bytes", padded + std::string(65'536 - padded.size() - 2, 'x') + "\"}", 34},
      {"65,537 bytes", padded + std::string(65'537 - padded.size() - 2, 'x') + "\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows share the version "v", so each one must overwrite the jar before it is read.
    write_client("v", c.version_json);
    EXPECT_EQ(read_resource_pack_format(client_of("v")), c.expected) << c.label;
  }
  // From here on the jar itself is at fault: absent, then not a zip, then a zip with no
  // version.json. None of these may surface as an error.
  EXPECT_EQ(read_resource_pack_format(client_of("missing")), std::nullopt);
  testing::write_file(client_of("text"), "not a zip");
  EXPECT_EQ(read_resource_pack_format(client_of("text")), std::nullopt);
  testing::write_zip(client_of("other"), {{.name = "other.json", .data = "{}"}});
  EXPECT_EQ(read_resource_pack_format(client_of("other")), std::nullopt);
}

// The pack's range comes from supported_formats where that is given, with pack_format filling in a
// missing upper end. A client format outside the range is a refusal, whereas a missing client or
// pack_format only leads to a note.
TEST_F(ResourceFormatTest, PackFormatsAgainstTheClient) {
  write_client("1.20.6", R"({"pack_version":{"resource":34}})");
  write_client("1.21.4", R"({"pack_version":{"resource":{"major":46}}})");
  write_client("1.20.2", R"({"pack_version":{"resource":18}})");
  // An array of two is lowest and highest, both included: 34 from 1.20.6 fits and 46 from 1.21.4
  // does not.
  const json ranged = {{"pack", {{"pack_format", 34}, {"supported_formats", json::array({32, 34})}}}};
  // Gives no maximum, so pack_format supplies it and the range is 18 to 20. Format 18 matches at
  // the lower end, and 34 is refused with both ends named.
  const json from_18 = {{"pack", {{"pack_format", 20}, {"supported_formats", {{"min_inclusive", 18}}}}}};
  // Returned as a success, so the import can go on with a warning. The row without pack_format
  // gets this text even though its array would include the client's 34.
  const std::string unverified =
      "note: Resource-pack format compatibility is unverified for this metadata. Review its supported Minecraft "
      "versions before applying.";
  const struct {
    const char* label;
    // Becomes a folder name below the cache, so "../x" is refused outright instead of being
    // treated as a client that is not installed.
    const char* version;
    json mcmeta;
    std::string expected;
  } cases[] = {
      {"within an array", "1.20.6", ranged, "note: Resource format 34 matches the installed official client."},
      {"above an array", "1.21.4", ranged,
       "refused: Resource pack supports formats 32\u201334; this game's official client requires 46. Choose a "
       "compatible pack."},
      {"lowest of an object", "1.20.2", from_18, "note: Resource format 18 matches the installed official client."},
      {"highest from pack_format", "1.20.6", from_18,
       "refused: Resource pack supports formats 18\u201320; this game's official client requires 34. Choose a "
       "compatible pack."},
      {"one number",
       "1.20.6",
       {{"pack", {{"pack_format", 1}, {"supported_formats", 34}}}},
       "note: Resource format 34 matches the installed official client."},
      {"pack_format alone",
       "1.20.2",
       {{"pack", {{"pack_format", 15}}}},
       "refused: Resource pack supports formats 15\u201315; this game's official client requires 18. Choose a "
       "compatible pack."},
      {"array of one",
       "1.20.6",
       {{"pack", {{"pack_format", 20}, {"supported_formats", json::array({18})}}}},
       "refused: Resource pack supports formats 18\u201320; this game's official client requires 34. Choose a "
       "compatible pack."},
      {"no pack_format", "1.20.6", {{"pack", {{"supported_formats", json::array({32, 34})}}}}, unverified},
      {"no client", "1.19.2", ranged, unverified},
      {"unsafe version", "../x", ranged, "refused: Unsafe archive path."},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.version, c.mcmeta), c.expected) << c.label;
}

// Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
// here does. A reader that opened the path like a regular file would hang this test instead of
// failing it.
TEST_F(ResourceFormatTest, AClientJarThatIsAFifoIsUnverifiedAtOnce) {
  fs::create_directories(client_of("1.21").parent_path());
  // mkfifo does not create parent folders, hence the line above. The assertion matters because
  // without the FIFO the check below would pass for a jar that is simply absent.
  ASSERT_EQ(mkfifo(client_of("1.21").c_str(), 0600), 0);
  EXPECT_EQ(read_resource_pack_format(client_of("1.21")), std::nullopt);
}

// Compares a mod's dependencies with a game folder on disk. Tests fill the folder first and then
// call rows, which sets up a core that knows just the one target game.
class TargetSummaryTest : public ::testing::Test {
 protected:
  // Builds a new core on each call, so one test can ask about several games over the same folder.
  // A failure turns into a single row starting with "failed: ", which lets tests compare errors
  // and summaries alike.
  std::vector<std::string> rows(const model::Game& target, const json& depends) {
    const auto core = testing::core_with_games(data.path(), {target});
    const Result<std::vector<std::string>> summary =
        summarize_target_game(*core, target, depends, engine::receipt_java);
    if (!summary.ok()) return {"failed: " + summary.error()};
    return *summary;
  }
  // Has to name the same id that game() takes over from the sample game; otherwise the mods
  // written here would belong to no game and each would be reported missing.
  fs::path folder() const { return data / "games" / testing::kGameId; }
  // The file name is separate from the mod id because the two need not agree: dependencies are
  // matched by the id inside fabric.mod.json, and the name decides whether the jar is enabled.
  void add_mod(const std::string& file, const std::string& id, const std::string& version) {
    testing::write_zip(folder() / "mods" / file,
                       {{.name = "fabric.mod.json", .data = json{{"id", id}, {"version", version}}.dump()}});
  }

  testing::TempDataDir data;
};

// Covers the three outcomes for a Fabric game: present and satisfied, present with a version that
// does not satisfy, and missing. Files in the mods folder that are not usable mods must not spoil
// the rows of the others.
TEST_F(TargetSummaryTest, RowsByWhatTheGameHas) {
  fs::create_directories(folder() / "mods");
  // The receipt states a bare major version. It is reported as 21.0.0, a full version that can be
  // compared with ">=17".
  testing::write_file(folder() / "install.json", R"({"java": 21, "version": "1.21.1"})");
  add_mod("sodium.jar", "sodium", "0.6.0");
  add_mod("lithium.jar", "lithium", "0.12.0");
  // The .disabled suffix takes the jar out of the game, so iris is reported missing although its
  // version would meet "*".
  add_mod("old-iris.jar.disabled", "iris", "1.7.0");
  // One file that is no zip and one zip without mod metadata; both are skipped and the summary
  // still succeeds.
  testing::write_file(folder() / "mods" / "broken.jar", "not a zip");
  testing::write_zip(folder() / "mods" / "plain.jar", {{.name = "a.class", .data = "x"}});
  // A json object keeps its keys sorted, so the rows come out by name and not in the order written
  // here. Lithium 0.12.0 fails "<0.10" but meets ">=0.11", and one match is enough.
  const json depends = {{"sodium", ">=0.6"},
                        {"lithium", json::array({"<0.10", ">=0.11"})},
                        {"iris", "*"},
                        {"java", ">=17"},
                        {"minecraft", "~1.20"},
                        {"fabricloader", ">=0.16"},
                        {"modmenu", json::array()}};
  // Requirements are printed as JSON, hence the quotes and brackets. Versions compare number by
  // number, and the "fabric:" prefix is removed before 0.16.10 is shown and tested. Minecraft
  // 1.21.1 lies outside "~1.20", which asks for a check instead of calling it missing.
  EXPECT_EQ(rows(game("1.21.1", "fabric:0.16.10"), depends),
            (std::vector<std::string>{
                "PRESENT \u00b7 fabricloader 0.16.10 (requires \">=0.16\")",
                "MISSING / UNVERIFIED \u00b7 iris requires \"*\"",
                "PRESENT \u00b7 java 21.0.0 (requires \">=17\")",
                "PRESENT \u00b7 lithium 0.12.0 (requires [\"<0.10\",\">=0.11\"])",
                "CHECK REQUIRED \u00b7 minecraft 1.21.1 does not satisfy \"~1.20\"",
                "MISSING / UNVERIFIED \u00b7 modmenu requires []",
                "PRESENT \u00b7 sodium 0.6.0 (requires \">=0.6\")",
            }));
}

TEST_F(TargetSummaryTest, QuiltGameProvidesFabricLoader) {
  // No mods folder is created, so this also shows that its absence is no failure. The Quilt
  // version 0.26.0 is not compared with ">=0.15", because the two loaders number their releases
  // separately.
  const json depends = {{"fabricloader", ">=0.15"}, {"sodium", "*"}};
  EXPECT_EQ(rows(game("1.21.1", "quilt:0.26.0"), depends),
            (std::vector<std::string>{
                "PROVIDED BY QUILT \u00b7 fabricloader \">=0.15\" (checked by Quilt at launch)",
                "MISSING / UNVERIFIED \u00b7 sodium requires \"*\"",
            }));
  // On a vanilla game fabricloader is simply missing; without a mods folder or receipt nothing
  // more is known.
  EXPECT_EQ(rows(game("1.21.1", std::nullopt), depends),
            (std::vector<std::string>{
                "MISSING / UNVERIFIED \u00b7 fabricloader requires \">=0.15\"",
                "MISSING / UNVERIFIED \u00b7 sodium requires \"*\"",
            }));
}

TEST_F(TargetSummaryTest, ReceiptsThatDoNotStateAJavaAreSkipped) {
  // A negative number, text, broken JSON and a fraction. Each leaves Java unknown, which is
  // reported as missing and does not fail the summary.
  for (const char* receipt : {R"({"java": -1})", R"({"java": "21"})", "{", R"({"java": 21.5})"}) {
    testing::write_file(folder() / "install.json", receipt);
    EXPECT_EQ(rows(game("1.21.1", std::nullopt), {{"java", "*"}}),
              (std::vector<std::string>{"MISSING / UNVERIFIED \u00b7 java requires \"*\""}))
        << receipt;
  }
}

// Version 0.5.0 would not satisfy ">=0.6", so a PRESENT row with 0.6.0 shows that b.jar replaced
// the entry read from a.jar.
TEST_F(TargetSummaryTest, ALaterJarOfTheSameIdWins) {
  add_mod("a.jar", "sodium", "0.5.0");
  add_mod("b.jar", "sodium", "0.6.0");
  EXPECT_EQ(rows(game("1.21.1", "0.16.10"), {{"sodium", ">=0.6"}}),
            (std::vector<std::string>{"PRESENT \u00b7 sodium 0.6.0 (requires \">=0.6\")"}));
}

TEST_F(TargetSummaryTest, ALinkedJarOrAFifoJar) {
  testing::TempDir outside;
  add_mod("real.jar", "x", "1.0.0");
  // Moves a valid mod out of the game folder and links back to it, so that the link is the one
  // reason for refusal. The whole summary fails; the jar is not just passed over.
  fs::rename(folder() / "mods" / "real.jar", outside / "real.jar");
  fs::create_symlink(outside / "real.jar", folder() / "mods" / "linked.jar");
  EXPECT_EQ(rows(game("1.21.1", "0.16.10"), {{"x", "*"}}),
            (std::vector<std::string>{"failed: Links and junctions are not permitted here."}));

  // The link has to go first, or it would fail the summary again before the FIFO could be judged.
  // A FIFO named like a jar is skipped without waiting for a writer, so x counts as missing.
  fs::remove(folder() / "mods" / "linked.jar");
  ASSERT_EQ(mkfifo((folder() / "mods" / "x.jar").c_str(), 0600), 0);
  EXPECT_EQ(rows(game("1.21.1", "0.16.10"), {{"x", "*"}}),
            (std::vector<std::string>{"MISSING / UNVERIFIED \u00b7 x requires \"*\""}));
}

TEST_F(TargetSummaryTest, AGameFolderThatIsALinkFails) {
  testing::TempDir outside;
  // Creates the parent alone, because a symlink cannot be made where the game folder already
  // exists. The link leads to an empty folder, so the refusal comes from the link and not from
  // anything behind it.
  fs::create_directories(data / "games");
  fs::create_symlink(outside.path(), folder());
  EXPECT_EQ(rows(game("1.21.1", std::nullopt), {{"x", "*"}}),
            (std::vector<std::string>{"failed: Links and junctions are not permitted here."}));
}

}  // namespace
}  // namespace tolm::imports
