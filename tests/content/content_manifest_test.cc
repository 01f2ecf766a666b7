// The content manifest: reading whatever is on disk, listing and finding what is present, and
// the install step that places downloaded files and records them, with its faults.
#include "content/content_manifest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fault_file_system.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "unreadable_manifests.h"

namespace tolm::content {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

// What the tolerant reader returns when no usable manifest exists. The json type keeps object keys
// sorted, so comparing dumps of it is as reliable as comparing values.
const json kFresh = {{"items", json::object()}, {"schema", 1}};

// The entry write_content_manifest records for a file of `planned`, without its time.
json recorded(const PlannedFile& planned, std::string_view bytes) {
  // The digest is worked out from the bytes given, because staged() fills in no hash on the
  // planned file. A missing icon is expected as an explicit null, not as an absent key.
  return {{"dependency", planned.dependency},
          {"icon", planned.icon ? json(*planned.icon) : json(nullptr)},
          {"kind", planned.kind},
          {"project", planned.project},
          {"provider", planned.provider},
          {"sha1", testing::sha1_hex(bytes)},
          {"title", planned.title},
          {"version", planned.version},
          {"versionName", planned.version_name}};
}

// Puts both outcomes into one string, so a single EXPECT_EQ checks a value and, on an unexpected
// failure, prints the error instead of touching a missing value.
std::string text_of(const Result<json>& read) { return read.ok() ? read->dump() : read.error(); }

// Works on its own copy, so the caller's entry keeps its time for the separate check of
// "installed".
json without_time(json entry) {
  entry.erase("installed");
  return entry;
}

// directory_iterator gives names in no fixed order, hence the sort. Because the full list is
// returned, comparing it exactly also exposes leftover temporary files. The folder has to exist,
// or the iterator throws.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The fault file system and the clock are handed to the install step by place(), so a test arms
// its faults first and then places. `out` lives as long as the test; a loop that checks it has to
// reset it for each round.
class ContentManifestTest : public ::testing::Test {
 protected:
  // Creates the game folder alone. The kind folders are missing at first, so a plain install also
  // has to create the one it places into.
  void SetUp() override { fs::create_directories(game()); }

  fs::path game() const { return data / "games" / testing::kGameId; }
  fs::path staging() const { return data / "cache" / "content" / "staging"; }
  fs::path manifest_path() const { return game() / kManifestFile; }

  // A downloaded file of `kind` named `name` holding `bytes`, waiting in the staging folder.
  StagedFile staged(std::string kind, std::string name, std::string bytes = "jar bytes", bool dependency = false) {
    // Most fields are derived from the name, so two staged files differ and a mix-up between
    // entries shows. A dependency gets no icon, which gives recorded() its null case.
    PlannedFile file;
    file.provider = "modrinth";
    file.project = "P-" + name;
    file.version = "v-" + name;
    file.version_name = "1.0.0";
    file.title = "Title " + name;
    if (!dependency) file.icon = "https://cdn.modrinth.com/data/icon.png";
    file.kind = std::move(kind);
    file.file_name = name;
    file.dependency = dependency;
    const fs::path download = staging() / name;
    write_file(download, bytes);
    return StagedFile{file, download};
  }

  // Reads the manifest from disk again on each call and passes it in, so the write starts from
  // what the test has just put there. It uses the tolerant reader, so an unusable manifest arrives
  // as a fresh one.
  Status place(const std::vector<StagedFile>& files) {
    return write_content_manifest(files, game(), read_content_manifest(game()), out, file_system, clock);
  }

  // Parses the file directly instead of going through read_content_manifest, whose tolerance would
  // turn a badly written manifest into an empty one. Here a broken file throws and fails the test.
  json manifest_on_disk() const { return json::parse(read_file(manifest_path())); }

  testing::TempDataDir data;
  testing::FaultFileSystem file_system;
  testing::FakeClock clock;
  PlacedContent out;
};

TEST(ContentFolders, KindsAndTheirFolders) {
  // The second column is the folder for a known kind and the error text for any other. "Mod" is
  // refused beside "mod", so kinds match by exact case, and the empty kind gets no default folder.
  struct Case {
    std::string kind, folder;
  } cases[] = {
      {"mod", "mods"},
      {"resourcepack", "resourcepacks"},
      {"shader", "shaderpacks"},
      {"modpack", "Choose mods, resource packs or shaders."},
      {"Mod", "Choose mods, resource packs or shaders."},
      {"", "Choose mods, resource packs or shaders."},
  };
  for (const Case& c : cases) {
    const Result<std::string> folder = content_folder(c.kind);
    EXPECT_EQ(folder.ok() ? *folder : folder.error(), c.folder) << c.kind;
  }
}

TEST(ContentFolders, LoaderLabel) {
  model::Game game = testing::sample_game();
  // The label begins with a space so it can be appended to a sentence, and is empty where a loader
  // says nothing. A loader without a prefix, such as "0.16.9", counts as Fabric; resource packs
  // and shaders get no label even in a modded game.
  struct Case {
    std::optional<std::string> loader;
    std::string kind, label;
  } cases[] = {
      {"fabric:0.16.9", "mod", " with Fabric"}, {"0.16.9", "mod", " with Fabric"},
      {"quilt:0.27.1", "mod", " with Quilt"},   {std::nullopt, "mod", ""},
      {"quilt:0.27.1", "resourcepack", ""},     {"fabric:0.16.9", "shader", ""},
  };
  for (const Case& c : cases) {
    game.loader = c.loader;
    EXPECT_EQ(loader_label(game, c.kind), c.label) << c.loader.value_or("(none)") << " " << c.kind;
  }
}

TEST_F(ContentManifestTest, TheFirstInstallWritesAFreshManifest) {
  // No manifest has been written yet, and that lists as an empty array, not as an error.
  EXPECT_EQ(list_installed_content(game()), json::array());

  // The two files differ in kind, dependency flag and icon, so one write covers two folders and
  // both forms of those fields.
  const std::vector<StagedFile> files = {staged("mod", "sodium.jar", "sodium"),
                                         staged("resourcepack", "faithful.zip", "pack", true)};
  ASSERT_TRUE(place(files).ok());

  // Results come in the order the files were given. `placed` holds full paths, while `installed`
  // below holds paths relative to the game, the same text as the manifest keys.
  EXPECT_EQ(out.placed,
            (std::vector<fs::path>{game() / "mods" / "sodium.jar", game() / "resourcepacks" / "faithful.zip"}));
  EXPECT_EQ(out.installed,
            (std::vector<json>{
                {{"dependency", false}, {"path", "mods/sodium.jar"}, {"title", "Title sodium.jar"}},
                {{"dependency", true}, {"path", "resourcepacks/faithful.zip"}, {"title", "Title faithful.zip"}}}));
  EXPECT_TRUE(out.notes.empty());
  EXPECT_EQ(read_file(game() / "mods" / "sodium.jar"), "sodium");
  EXPECT_FALSE(fs::exists(files[0].download)) << "a move, not a copy";

  // The exact text is pinned at both ends: two-space indentation, sorted keys and no newline after
  // the closing brace.
  const std::string text = read_file(manifest_path());
  EXPECT_TRUE(text.starts_with("{\n  \"items\": {\n    \"mods/sodium.jar\": {\n      \"dependency\": false,\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n  },\n  \"schema\": 1\n}")) << text;
  const json manifest = json::parse(text);
  EXPECT_EQ(manifest.size(), 2u);
  EXPECT_EQ(without_time(manifest["items"]["mods/sodium.jar"]), recorded(files[0].file, "sodium"));
  EXPECT_EQ(without_time(manifest["items"]["resourcepacks/faithful.zip"]), recorded(files[1].file, "pack"));
  // Every entry of one write carries the clock's one reading.
  EXPECT_EQ(manifest["items"]["mods/sodium.jar"]["installed"], "2025-01-02T03:04:05+00:00");
  EXPECT_EQ(manifest["items"]["resourcepacks/faithful.zip"]["installed"], "2025-01-02T03:04:05+00:00");

  // "enabled" and "path" are not stored in the entry; the listing works them out and adds them, so
  // the expected value is the entry on disk plus these two.
  json listed_sodium = manifest["items"]["mods/sodium.jar"];
  listed_sodium["enabled"] = true;
  listed_sodium["path"] = "mods/sodium.jar";
  const json listed = list_installed_content(game());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], listed_sodium);
  EXPECT_EQ(listed[1]["path"], "resourcepacks/faithful.zip");
}

TEST_F(ContentManifestTest, AManifestThatDoesNotReadIsReplacedWhole) {
  // Covers text that is no JSON, an empty file, a cut-off object, a top level that is no object,
  // and "items" missing or of the wrong type. A correct "schema" beside bad items does not save
  // the rest.
  for (const std::string text : {R"({"items": [], "schema": 1})", "not json", "[1, 2]", R"({"schema": 1})",
                                 R"({"items": "mods/a.jar"})", "", "{\"items\": {}"}) {
    // Clears the a.jar placed in the round before. Left there, it would count as already present
    // and the new file would not be recorded.
    fs::remove_all(game());
    write_file(manifest_path(), text);
    EXPECT_EQ(read_content_manifest(game()), kFresh) << text;
    EXPECT_EQ(list_installed_content(game()), json::array()) << text;

    const StagedFile file = staged("mod", "a.jar", "A");
    ASSERT_TRUE(place({file}).ok()) << text;
    const json manifest = manifest_on_disk();
    EXPECT_EQ(manifest.size(), 2u) << text;
    EXPECT_EQ(manifest["schema"], 1) << text;
    ASSERT_EQ(manifest["items"].size(), 1u) << text;
    EXPECT_EQ(without_time(manifest["items"]["mods/a.jar"]), recorded(file.file, "A")) << text;
  }
}

// A file that is there but cannot be read whole may hold every entry of the game: the readers
// that only look see an empty manifest, but a change refuses to start from it.
TEST_F(ContentManifestTest, AManifestThatCannotBeReadRefusesAChange) {
  for (const UnreadableManifest& c : unreadable_manifests()) {
    fs::remove_all(game());
    // The folder was just removed and has to be back before make() sets up its obstacle at the
    // manifest's path.
    fs::create_directories(game());
    c.make(manifest_path());
    const Result<json> read = read_content_manifest_to_change(game());
    ASSERT_FALSE(read.ok()) << c.label;
    EXPECT_EQ(read.error(), std::string("tolm-content.json can't be read: ") + c.reason) << c.label;
    // The same file seen by the two tolerant readers: they hide the failure that the reader above
    // reports with its cause.
    EXPECT_EQ(read_content_manifest(game()), kFresh) << c.label;
    EXPECT_EQ(list_installed_content(game()), json::array()) << c.label;
  }
  // No file, and a file that reads but holds no manifest, start afresh.
  fs::remove_all(game());
  fs::create_directories(game());
  EXPECT_EQ(text_of(read_content_manifest_to_change(game())), kFresh.dump());
  write_file(manifest_path(), "not json");
  EXPECT_EQ(text_of(read_content_manifest_to_change(game())), kFresh.dump());
}

TEST_F(ContentManifestTest, UnknownMembersAndOtherEntriesAreKept) {
  // Holds an unknown member, an entry that is just the number 5, and entries whose files do not
  // exist. A write has to carry all of them over.
  const json before = {
      {"custom", {{"x", {1, 2}}}},
      {"items", {{"mods/old.jar", {{"provider", "curseforge"}, {"project", "238222"}}}, {"shaderpacks/odd.zip", 5}}}};
  write_file(manifest_path(), before.dump());
  ASSERT_TRUE(place({staged("mod", "new.jar")}).ok());
  json after = manifest_on_disk();
  EXPECT_TRUE(after["items"].contains("mods/new.jar"));
  // With the one expected addition taken out, the whole document can be compared with what was
  // there before.
  after["items"].erase("mods/new.jar");
  EXPECT_EQ(after, before) << "no schema is added to a manifest that has none";
}

TEST_F(ContentManifestTest, PresenceFollowsTheFilesNotTheEntries) {
  const json entry = {{"provider", "modrinth"}, {"project", "AANobbMI"}, {"title", "Sodium"}};
  const json manifest = {{"items",
                          {{"mods/disabled.jar", entry},
                           {"mods/deleted.jar", {{"provider", "modrinth"}, {"project", "gone"}}},
                           {"mods/folder.jar", {{"provider", "modrinth"}, {"project", "folder"}}},
                           {"mods/null.jar", nullptr},
                           {"mods/text.jar", "hand-edited"},
                           {"resourcepacks/pack.zip", {{"provider", "curseforge"}, {"project", "1"}}},
                           {"../escape.jar", {{"provider", "modrinth"}, {"project", "escape"}}},
                           {"/etc/hostname", {{"provider", "modrinth"}, {"project", "rooted"}}}}},
                         {"schema", 1}};
  write_file(manifest_path(), manifest.dump());
  // Only the disabled twin exists, yet the entry is keyed by the plain name. It has to be listed
  // under that name with "enabled" false.
  write_file(game() / "mods" / "disabled.jar.disabled", "d");
  // A directory with the recorded name does not count as an installed file.
  fs::create_directories(game() / "mods" / "folder.jar");
  write_file(game() / "mods" / "null.jar", "n");
  write_file(game() / "mods" / "text.jar", "t");
  write_file(game() / "resourcepacks" / "pack.zip", "p");
  // This file really exists where "../escape.jar" leads, so its absence from the listing comes
  // from the path leaving the game, not from a missing file.
  write_file(game().parent_path() / "escape.jar", "outside the game");

  json disabled = entry;
  disabled["enabled"] = false;
  disabled["path"] = "mods/disabled.jar";
  // Sorted by path. The null and text entries have no members to show, so their files are listed
  // with the two computed ones alone.
  const json expected = {
      disabled,
      {{"enabled", true}, {"path", "mods/null.jar"}},
      {{"enabled", true}, {"path", "mods/text.jar"}},
      {{"enabled", true}, {"path", "resourcepacks/pack.zip"}, {"provider", "curseforge"}, {"project", "1"}},
  };
  const std::string text = read_file(manifest_path());
  EXPECT_EQ(list_installed_content(game()), expected);
  EXPECT_EQ(read_file(manifest_path()), text) << "listing changes nothing";

  const json read = read_content_manifest(game());
  // The answer is the manifest key, without ".disabled", although the file on disk has that
  // suffix.
  EXPECT_EQ(find_installed_item(game(), read, "modrinth", "AANobbMI"), "mods/disabled.jar");
  EXPECT_EQ(find_installed_item(game(), read, "curseforge", "AANobbMI"), std::nullopt);
  // These entries match provider and project, but none has a regular file inside the game, so the
  // project counts as not installed.
  for (const char* project : {"gone", "folder", "escape", "rooted"}) {
    EXPECT_EQ(find_installed_item(game(), read, "modrinth", project), std::nullopt) << project;
  }

  ASSERT_TRUE(place({staged("mod", "other.jar")}).ok());
  EXPECT_EQ(manifest_on_disk()["items"]["mods/deleted.jar"], manifest["items"]["mods/deleted.jar"])
      << "the entry of a deleted file stays";
}

TEST_F(ContentManifestTest, FindInstalledItemTakesThePresentPathThatSortsFirst) {
  const json project = {{"provider", "modrinth"}, {"project", "AANobbMI"}};
  // a.jar sorts first, but its project is an array holding the id, not the id as text, so it does
  // not match. That leaves b.jar, and z.jar once b.jar is gone.
  json manifest = {{"items",
                    {{"mods/z.jar", project},
                     {"mods/b.jar", project},
                     {"mods/a.jar", {{"provider", "modrinth"}, {"project", json::array({"AANobbMI"})}}}}}};
  write_file(game() / "mods" / "z.jar", "z");
  write_file(game() / "mods" / "b.jar", "b");
  write_file(game() / "mods" / "a.jar", "a");
  EXPECT_EQ(find_installed_item(game(), manifest, "modrinth", "AANobbMI"), "mods/b.jar");
  fs::remove(game() / "mods" / "b.jar");
  EXPECT_EQ(find_installed_item(game(), manifest, "modrinth", "AANobbMI"), "mods/z.jar");
  // Project ids are compared with their case, and items that are no object hold nothing to find.
  EXPECT_EQ(find_installed_item(game(), manifest, "modrinth", "aanobbmi"), std::nullopt);
  manifest["items"] = json::array();
  EXPECT_EQ(find_installed_item(game(), manifest, "modrinth", "AANobbMI"), std::nullopt);
}

TEST_F(ContentManifestTest, ANamePresentAlreadyIsLeftAsItIs) {
  for (const std::string present : {"example.jar", "example.jar.disabled"}) {
    fs::remove_all(game());
    const json entry = {{"provider", "curseforge"}, {"project", "1"}, {"title", "Mine"}};
    // The existing entry belongs to another provider's project under the same key, so an overwrite
    // by the new file's entry would show.
    write_file(manifest_path(), json{{"items", {{"mods/example.jar", entry}}}, {"schema", 1}}.dump());
    write_file(game() / "mods" / present, "the user's");
    // `out` still holds the note of the round before, and the checks below expect one note
    // exactly.
    out = {};

    const StagedFile file = staged("mod", "example.jar", "new bytes");
    ASSERT_TRUE(place({file}).ok()) << present;
    EXPECT_EQ(out.notes, std::vector<std::string>{"example.jar was already in mods."}) << present;
    EXPECT_TRUE(out.placed.empty()) << present;
    EXPECT_TRUE(out.installed.empty()) << present;
    // For the disabled twin this also shows that no enabled copy was put beside it, which would
    // have switched the mod back on.
    EXPECT_EQ(names_in(game() / "mods"), std::vector<std::string>{present});
    EXPECT_EQ(read_file(game() / "mods" / present), "the user's") << present;
    EXPECT_EQ(manifest_on_disk()["items"], json({{"mods/example.jar", entry}})) << present;
    EXPECT_EQ(read_file(file.download), "new bytes") << present;
  }
}

TEST_F(ContentManifestTest, AnUnknownKindEndsTheStepWithTheEarlierFilesListed) {
  // One line with its keys out of sorted order: any rewrite, even of equal content, would change
  // these bytes.
  const std::string before = R"({"items": {}, "schema": 1, "note": "as it was"})";
  write_file(manifest_path(), before);
  const Status placed = place(
      {staged("mod", "a.jar"), staged("resourcepack", "b.zip"), staged("modpack", "c.mrpack"), staged("mod", "d.jar")});
  EXPECT_EQ(placed.error(), "Choose mods, resource packs or shaders.");
  // Both files were moved before the third one failed, and no entry records them. This list is how
  // the caller learns that they are there.
  EXPECT_EQ(out.placed, (std::vector<fs::path>{game() / "mods" / "a.jar", game() / "resourcepacks" / "b.zip"}));
  EXPECT_EQ(read_file(manifest_path()), before);
  EXPECT_FALSE(fs::exists(game() / "mods" / "d.jar"));
}

TEST_F(ContentManifestTest, ALinkedFolderIsRefused) {
  write_file(data / "elsewhere" / "keep.txt", "k");
  // The link leads to a folder that exists, so the refusal is for the link itself and not for a
  // broken target.
  fs::create_directory_symlink(data / "elsewhere", game() / "mods");
  const StagedFile file = staged("mod", "a.jar");
  EXPECT_EQ(place({file}).error(), (game() / "mods").string() + ": Links and junctions are not permitted here.");
  EXPECT_TRUE(out.placed.empty());
  EXPECT_EQ(names_in(data / "elsewhere"), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(fs::exists(file.download));
  EXPECT_FALSE(fs::exists(manifest_path()));
}

TEST_F(ContentManifestTest, AFailedCopyLeavesNothingBehind) {
  const StagedFile file = staged("mod", "a.jar", "ten bytes!");
  // The failed rename forces the copy, and the space runs out after 4 of its 10 bytes, so a
  // partial file is there to be cleaned up.
  file_system.fail_next_rename(EXDEV);
  file_system.no_space_after(4);
  EXPECT_EQ(place({file}).error(), "couldn't write mods/a.jar: No space left on device (os error 28)");
  EXPECT_TRUE(out.placed.empty());
  EXPECT_TRUE(out.installed.empty());
  // The mods folder was created and stays; the partial copy inside it is gone. The download is
  // kept, so the step can be tried again.
  EXPECT_EQ(names_in(game() / "mods"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(manifest_path()));
  EXPECT_EQ(read_file(file.download), "ten bytes!");
  ASSERT_EQ(file_system.targets().size(), 2u) << "the move, then the copy";
  EXPECT_EQ(file_system.targets()[1].parent_path(), game() / "mods") << "copied beside the target";
  EXPECT_NE(file_system.targets()[1], game() / "mods" / "a.jar") << "never under the target's name";
}

TEST_F(ContentManifestTest, AMoveAcrossFileSystemsBecomesAWholeCopy) {
  const StagedFile file = staged("shader", "complementary.zip", "shader bytes");
  // Fails one rename only, so any later rename still works.
  file_system.fail_next_rename(EXDEV);
  ASSERT_TRUE(place({file}).ok());
  EXPECT_EQ(out.placed, std::vector<fs::path>{game() / "shaderpacks" / "complementary.zip"});
  EXPECT_EQ(names_in(game() / "shaderpacks"), std::vector<std::string>{"complementary.zip"});
  EXPECT_EQ(read_file(game() / "shaderpacks" / "complementary.zip"), "shader bytes");
  EXPECT_EQ(manifest_on_disk()["items"]["shaderpacks/complementary.zip"]["sha1"], testing::sha1_hex("shader bytes"));
}

TEST_F(ContentManifestTest, AFileThatAppearsBeforeTheMoveIsNeverReplaced) {
  const StagedFile file = staged("mod", "a.jar", "ours");
  // Runs just before the rename, after the step has found the name free. A plain POSIX rename
  // would replace the user's file without an error, so the move itself has to refuse an existing
  // target.
  file_system.before_next_rename([&] { write_file(game() / "mods" / "a.jar", "the user's"); });
  EXPECT_EQ(place({file}).error(), "couldn't write mods/a.jar: File exists (os error 17)");
  EXPECT_EQ(read_file(game() / "mods" / "a.jar"), "the user's");
  EXPECT_EQ(names_in(game() / "mods"), std::vector<std::string>{"a.jar"});
  EXPECT_TRUE(out.placed.empty());
  EXPECT_EQ(read_file(file.download), "ours");
}

}  // namespace
}  // namespace tolm::content
