// Content updates: the lookup by SHA-1 (which files are asked about, the exact bodies, which
// answers give an entry) and the replacement of one file, where the new file is put in place,
// the old one taken out and the manifest entry carried over, and where each refusal and each
// failure past the download (an old file that cannot be removed, a manifest that cannot be read
// or written) leaves the game as it was and no staging folder behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "content/provider_fixture.h"
#include "model/library.h"
#include "model/progress.h"
#include "support/content_files.h"
#include "support/digests.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"
#include "unreadable_manifests.h"

namespace tolm::content {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kModrinthApi;

constexpr const char* kCdn = "https://cdn.modrinth.com/data/";

// A version of `project` for Fabric 1.20.1 whose one file is `filename` with `bytes`.
json unserved_version(const std::string& id, const std::string& project, const std::string& number,
                      const std::string& filename, const std::string& bytes,
                      const std::vector<std::string>& loaders = {"fabric"}) {
  json version = testing::modrinth_version(id, project, number, {"1.20.1"}, loaders);
  version["files"] = {testing::modrinth_file(kCdn + project + "/versions/" + id + "/" + filename, filename, bytes)};
  return version;
}

// The same, its file served by the fake CDN.
json version_of(testing::FakeProviders& providers, const std::string& id, const std::string& project,
                const std::string& number, const std::string& filename, const std::string& bytes,
                const std::vector<std::string>& loaders = {"fabric"}) {
  json version = unserved_version(id, project, number, filename, bytes, loaders);
  providers.serve_download(version["files"][0]["url"], bytes);
  return version;
}

class ContentUpdatesTest : public ProviderTest {
 protected:
  ContentUpdatesTest() {
    old_jar = testing::fabric_mod_jar("sodium");
    new_jar = testing::fabric_mod_jar("sodium2");
    sodium = testing::modrinth_project("AANobbMI", "sodium", "Sodium");
    sodium.versions = {version_of(providers, "v2", "AANobbMI", "2.0", "sodium-2.0.jar", new_jar),
                       version_of(providers, "v1", "AANobbMI", "1.0", "sodium-1.0.jar", old_jar)};
  }

  fs::path game(const char* id = kFabricGame) const { return data_dir.path() / "games" / id; }

  void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::vector<testing::LoggedRequest> lookups(const char* path) const { return providers.requests(kModrinthApi, path); }

  // Nothing is left under cache/content.
  bool staging_empty() const {
    const fs::path staging = data_dir.path() / "cache" / "content";
    return !fs::exists(staging) || fs::is_empty(staging);
  }

  Result<json> update(const json& args) { return update_content_item(content, *core, args); }

  std::string old_jar;
  std::string new_jar;
  testing::ModrinthProject sodium;
};

TEST_F(ContentUpdatesTest, AVanillaGameAsksAboutResourcePacksOnly) {
  const std::string pack = testing::resource_pack_zip("old");
  put(game(kVanillaGame) / "mods" / "sodium.jar", old_jar);
  put(game(kVanillaGame) / "shaderpacks" / "bsl.zip", testing::shader_pack_zip("bsl"));
  put(game(kVanillaGame) / "resourcepacks" / "faithful.zip", pack);
  const Result<json> reply = find_content_updates(content, *core, kVanillaGame);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json::array());

  const std::vector<testing::LoggedRequest> asked = lookups("/v2/version_files/update");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].body, R"({"algorithm":"sha1","game_versions":["1.20.1"],"hashes":[")" + testing::sha1_hex(pack) +
                               R"("],"loaders":["minecraft"]})");
  const std::vector<testing::LoggedRequest> identified = lookups("/v2/version_files");
  ASSERT_EQ(identified.size(), 1u);
  EXPECT_EQ(identified[0].body, R"({"algorithm":"sha1","hashes":[")" + testing::sha1_hex(pack) + R"("]})");
  EXPECT_TRUE(lookups("/v2/projects").empty());
}

TEST_F(ContentUpdatesTest, EmptyOrMissingFoldersAskNothing) {
  fs::create_directories(game() / "mods");
  const Result<json> reply = find_content_updates(content, *core, kFabricGame);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json::array());
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(ContentUpdatesTest, WhichModsGetAnEntry) {
  testing::ModrinthProject iris = testing::modrinth_project("YL57xq9U", "iris", "Iris");
  const std::string iris_jar = testing::fabric_mod_jar("iris");
  iris.versions = {version_of(providers, "i1", "YL57xq9U", "1.6", "iris-1.6.jar", iris_jar)};
  providers.add(sodium);
  providers.add(iris);
  put(game() / "mods" / "SODIUM.JAR", old_jar);                        // upper case ending: checked
  put(game() / "mods" / "sodium-copy.jar.disabled", old_jar);          // disabled: never checked
  put(game() / "mods" / "iris.jar", iris_jar);                         // the newest already
  put(game() / "mods" / "unknown.jar", testing::fabric_mod_jar("x"));  // unknown to Modrinth
  fs::create_directories(game() / "mods" / "folder.jar");              // a folder: skipped
  put(game() / "mods" / "notes.txt", "not content");
  put(game() / "mods" / "caf\xe9.jar", testing::fabric_mod_jar("latin1"));  // not UTF-8: skipped

  const Result<json> reply = find_content_updates(content, *core, kFabricGame);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json::parse(R"([{"current": "1.0", "icon": "https://cdn.modrinth.com/data/AANobbMI/icon.png",
    "kind": "mod", "latest": "2.0", "name": "Version 2.0", "path": "mods/SODIUM.JAR", "project": "AANobbMI",
    "title": "Sodium", "versionId": "v2"}])"));

  const std::vector<testing::LoggedRequest> asked = lookups("/v2/version_files/update");
  ASSERT_EQ(asked.size(), 1u);
  const json body = json::parse(asked[0].body);
  std::vector<std::string> hashes = body["hashes"];
  std::sort(hashes.begin(), hashes.end());
  std::vector<std::string> expected = {testing::sha1_hex(old_jar), testing::sha1_hex(iris_jar),
                                       testing::sha1_hex(testing::fabric_mod_jar("x"))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hashes, expected);
  // Compact and in byte order of the member names, whatever order the folder listed.
  EXPECT_EQ(
      asked[0].body,
      json({{"algorithm", "sha1"}, {"game_versions", {"1.20.1"}}, {"hashes", body["hashes"]}, {"loaders", {"fabric"}}})
          .dump());
  const std::vector<testing::LoggedRequest> projects = lookups("/v2/projects");
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].query, "ids=%5B%22AANobbMI%22%5D");
}

TEST_F(ContentUpdatesTest, AProjectMissingFromTheLookupStillGivesItsEntry) {
  providers.add(sodium);
  providers.set_body(kModrinthApi, "/v2/projects", json::array());
  put(game() / "mods" / "sodium.jar", old_jar);
  const Result<json> reply = find_content_updates(content, *core, kFabricGame);
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_EQ(reply->size(), 1u);
  EXPECT_FALSE(reply->at(0).contains("title"));
  EXPECT_FALSE(reply->at(0).contains("icon"));
}

TEST_F(ContentUpdatesTest, AFailedLookupIsNeverRetried) {
  providers.add(sodium);
  put(game() / "mods" / "sodium.jar", old_jar);
  for (const char* path : {"/v2/version_files/update", "/v2/version_files"}) {
    providers.fail(kModrinthApi, path, 503, 1);
    const size_t before = lookups(path).size();
    EXPECT_EQ(text_of(find_content_updates(content, *core, kFabricGame)),
              "Modrinth is having trouble (HTTP 503). Try again in a few minutes.")
        << path;
    EXPECT_EQ(lookups(path).size(), before + 1) << path;
  }
  EXPECT_EQ(text_of(find_content_updates(content, *core, kDeletedGame)), "Game no longer exists.");
}

TEST_F(ContentUpdatesTest, ASameNameUpdateReplacesTheFileAndKeepsItsKey) {
  sodium.versions[0] = version_of(providers, "v2", "AANobbMI", "2.0", "sodium.jar", new_jar);
  providers.add(sodium);
  put(game() / "mods" / "sodium.jar", old_jar);
  put(game() / "tolm-content.json", R"({"items": {"mods/sodium.jar": {"dependency": true, "icon": null,
    "installed": "2024-01-01T00:00:00+00:00", "kind": "mod", "project": "394468", "provider": "curseforge",
    "sha1": "old", "title": "Sodium", "version": "4711", "versionName": "sodium-1.0.jar"}}, "schema": 1})");

  const Result<json> reply = update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, json({{"message", "Updated to 2.0."}, {"path", "mods/sodium.jar"}}));
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), new_jar);
  const json items = read_content_manifest(game())["items"];
  ASSERT_EQ(items.size(), 1u);
  const json entry = items["mods/sodium.jar"];
  EXPECT_EQ(entry["provider"], "curseforge");
  EXPECT_EQ(entry["project"], "394468");
  EXPECT_EQ(entry["dependency"], true);
  EXPECT_EQ(entry["version"], "v2");
  EXPECT_EQ(entry["versionName"], "2.0");
  EXPECT_EQ(entry["sha1"], testing::sha1_hex(new_jar));
  EXPECT_TRUE(staging_empty());
  EXPECT_EQ(core->operation.copy()->message, "Updated to 2.0.");
}

TEST_F(ContentUpdatesTest, ANewNameRemovesTheOldFileAndReKeysTheEntry) {
  providers.add(sodium);
  put(game() / "mods" / "sodium.jar", old_jar);
  put(game() / "tolm-content.json", R"({"items": {"mods/sodium.jar": {"dependency": true, "kind": "mod",
    "project": "AANobbMI", "provider": "modrinth", "title": "Sodium", "version": "v1"}}, "schema": 1})");

  const Result<json> reply = update({{"gameId", kFabricGame}, {"path", "mods\\sodium.jar"}, {"versionId", "v2"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->at("path"), "mods/sodium-2.0.jar");
  EXPECT_FALSE(fs::exists(game() / "mods" / "sodium.jar"));
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium-2.0.jar"), new_jar);
  const json items = read_content_manifest(game())["items"];
  EXPECT_FALSE(items.contains("mods/sodium.jar"));
  const json entry = items["mods/sodium-2.0.jar"];
  EXPECT_EQ(entry["provider"], "modrinth");
  EXPECT_EQ(entry["project"], "AANobbMI");
  EXPECT_EQ(entry["dependency"], true);
  EXPECT_EQ(entry["version"], "v2");
  EXPECT_TRUE(staging_empty());
}

TEST_F(ContentUpdatesTest, AFileWithoutAnEntryGetsOneFromTheArgs) {
  json bare = sodium.versions[0];
  bare.erase("version_number");
  sodium.versions[0] = bare;
  providers.add(sodium);
  put(game() / "mods" / "by-hand.jar", old_jar);
  const Result<json> reply = update({{"gameId", kFabricGame},
                                     {"path", "mods/by-hand.jar"},
                                     {"versionId", "v2"},
                                     {"title", "Sodium"},
                                     {"icon", "https://cdn.modrinth.com/i.png"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->at("message"), "Updated to the latest version.");
  json entry = read_content_manifest(game())["items"]["mods/sodium-2.0.jar"];
  EXPECT_EQ(entry["installed"], "2025-01-02T03:04:05+00:00");
  entry.erase("installed");
  EXPECT_EQ(entry, json({{"icon", "https://cdn.modrinth.com/i.png"},
                         {"kind", "mod"},
                         {"project", "AANobbMI"},
                         {"provider", "modrinth"},
                         {"sha1", testing::sha1_hex(new_jar)},
                         {"title", "Sodium"},
                         {"version", "v2"},
                         {"versionName", nullptr}}));
}

TEST_F(ContentUpdatesTest, RefusalsLeaveTheGameAsItWas) {
  testing::ModrinthProject odd = testing::modrinth_project("odd", "odd", "Odd");
  odd.versions = {version_of(providers, "pack", "odd", "1", "pack.jar", testing::resource_pack_zip("p")),
                  version_of(providers, "forge", "odd", "1", "f.jar", old_jar, {"forge"})};
  json elsewhere = version_of(providers, "far", "odd", "1", "far.jar", new_jar);
  elsewhere["files"][0]["url"] = "https://cdn.modrinth.com.example.org/far.jar";
  json nested = version_of(providers, "nest", "odd", "1", "nest.jar", new_jar);
  nested["files"][0]["filename"] = "sub/nest.jar";
  json no_sum = version_of(providers, "nosum", "odd", "1", "ns.jar", new_jar);
  no_sum["files"][0]["hashes"].erase("sha512");
  odd.versions.insert(odd.versions.end(), {elsewhere, nested, no_sum});
  providers.add(odd);
  put(game() / "mods" / "sodium.jar", old_jar);
  fs::create_directories(game() / "mods" / "folder.jar");
  put(game() / "mods" / "sub" / "a.jar", old_jar);
  put(game() / "config" / "a.jar", old_jar);

  struct Case {
    json args;
    const char* expected;
  };
  const json sodium_args = {{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}};
  const auto with = [&](const char* version) {
    json args = sodium_args;
    args["versionId"] = version;
    return args;
  };
  const std::vector<Case> cases = {
      {{{"path", "mods/sodium.jar"}}, "Choose a game first."},
      {{{"gameId", kFabricGame}}, "Missing path"},
      {{{"gameId", kFabricGame}, {"path", "../mods/sodium.jar"}}, "Unsafe archive path."},
      {{{"gameId", kFabricGame}, {"path", "config/a.jar"}}, "Only mods, resource packs and shaders can be updated."},
      {{{"gameId", kFabricGame}, {"path", "mods/sub/a.jar"}}, "That file is no longer in this game."},
      {{{"gameId", kFabricGame}, {"path", "mods/folder.jar"}}, "That file is no longer in this game."},
      {{{"gameId", kFabricGame}, {"path", "mods/gone.jar"}}, "That file is no longer in this game."},
      {sodium_args, "Invalid project ID."},
      {with("forge"), "That version doesn't fit this game."},
      {with("far"), "The file is outside the Modrinth CDN."},
      {with("nest"), "Unsafe file name."},
      {with("nosum"), "Missing checksum"},
      {with("pack"), "The update isn't a Fabric or Quilt mod; nothing changed."},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(update(c.args)), c.expected) << c.args;
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), old_jar);
  EXPECT_FALSE(fs::exists(game() / "mods" / "pack.jar"));
  EXPECT_FALSE(fs::exists(game() / kManifestFile));
  EXPECT_TRUE(staging_empty());
}

TEST_F(ContentUpdatesTest, ANewNameThatIsTakenIsRefusedBeforeAnythingMoves) {
  providers.add(sodium);
  put(game() / "mods" / "sodium.jar", old_jar);
  for (const char* taken : {"sodium-2.0.jar", "sodium-2.0.jar.disabled"}) {
    put(game() / "mods" / taken, "someone else's");
    EXPECT_EQ(text_of(update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}})),
              "A file with the new name is already in this game.")
        << taken;
    EXPECT_EQ(testing::read_file(game() / "mods" / taken), "someone else's");
    EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), old_jar);
    EXPECT_TRUE(staging_empty());
    fs::remove(game() / "mods" / taken);
  }
}

TEST_F(ContentUpdatesTest, ALinkedModsFolderOrOldFileIsRefusedBeforeAnyDownload) {
  providers.add(sodium);
  for (const bool linked_folder : {true, false}) {
    testing::TempDir outside;
    put(outside / "sodium.jar", old_jar);
    fs::remove_all(game());
    fs::create_directories(game());
    if (linked_folder) {
      fs::create_directory_symlink(outside.path(), game() / "mods");
    } else {
      fs::create_directories(game() / "mods");
      fs::create_symlink(outside / "sodium.jar", game() / "mods" / "sodium.jar");
    }
    EXPECT_EQ(text_of(update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}})),
              "Links and junctions are not permitted here.")
        << linked_folder;
    EXPECT_TRUE(providers.requests(kModrinthApi, "/v2/version/v2").empty());
    EXPECT_EQ(testing::read_file(outside / "sodium.jar"), old_jar);
    EXPECT_TRUE(staging_empty());
  }
}

TEST_F(ContentUpdatesTest, ALinkAtTheNewNameIsRefused) {
  providers.add(sodium);
  testing::TempDir outside;
  put(game() / "mods" / "sodium.jar", old_jar);
  fs::create_symlink(outside / "elsewhere.jar", game() / "mods" / "sodium-2.0.jar");  // dangling: not present
  EXPECT_EQ(text_of(update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}})),
            "Links and junctions are not permitted here.");
  EXPECT_FALSE(fs::exists(outside / "elsewhere.jar"));
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), old_jar);
  EXPECT_TRUE(staging_empty());
}

TEST_F(ContentUpdatesTest, ACancelDuringTheDownloadLeavesNoStaging) {
  const std::string big = testing::fabric_mod_jar("sodium2") + std::string(200'000, 'x');
  sodium.versions[0] = unserved_version("v2", "AANobbMI", "2.0", "sodium-big.jar", big);
  providers.add(sodium);
  auto latch = std::make_shared<testing::Latch>();
  providers.serve_held_download(sodium.versions[0]["files"][0]["url"], big, latch, 1000);
  put(game() / "mods" / "sodium.jar", old_jar);

  std::future<Result<json>> running = std::async(std::launch::async, [&] {
    return update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}});
  });
  ASSERT_TRUE(latch->wait_until_reached(std::chrono::seconds(60)));
  core->cancel.store(true);
  latch->open();
  EXPECT_EQ(text_of(running.get()), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), old_jar);
  EXPECT_FALSE(fs::exists(game() / "mods" / "sodium-big.jar"));
  EXPECT_TRUE(staging_empty());
}

TEST_F(ContentUpdatesTest, ASameNameCopyThatFailsMidwayLeavesTheOldFileWhole) {
  sodium.versions[0] = version_of(providers, "v2", "AANobbMI", "2.0", "sodium.jar", new_jar);
  providers.add(sodium);
  put(game() / "mods" / "sodium.jar", old_jar);
  auto faults = std::make_shared<testing::FaultFileSystem>();
  core = testing::core_with_games(data_dir.path(), {model::find_game(*core, kFabricGame).value()}, nullptr, faults);
  // The old file is moved aside first; the fault is the move of the download onto its name.
  faults->fail_next_rename_onto(EXDEV, game() / "mods" / "sodium.jar");
  // The disk fills once the download is whole (its part file renamed into the staging folder).
  faults->before_next_rename([&] { faults->no_space_after(5); });
  EXPECT_EQ(text_of(update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}})),
            "No space left on device (os error 28)");
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), old_jar);
  EXPECT_EQ(std::distance(fs::directory_iterator(game() / "mods"), fs::directory_iterator()), 1);
  EXPECT_TRUE(staging_empty());

  // Across file systems with room to spare, the whole copy takes the old file's place.
  faults->no_space_after(1 << 20);
  faults->fail_next_rename_onto(EXDEV, game() / "mods" / "sodium.jar");
  const Result<json> reply = update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", "v2"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(testing::read_file(game() / "mods" / "sodium.jar"), new_jar);
  EXPECT_EQ(std::distance(fs::directory_iterator(game() / "mods"), fs::directory_iterator()), 1);
}

// Once the download is checked, the swap either completes or is taken back whole: never both
// versions in the folder (a loader refuses two copies of one mod), never a manifest naming a file
// that is not there, no temporary left beside either.
TEST_F(ContentUpdatesTest, AnUpdateThatCannotFinishLeavesTheGameAsItWas) {
  sodium.versions.push_back(version_of(providers, "v3", "AANobbMI", "3.0", "sodium.jar", new_jar));
  providers.add(sodium);
  const std::vector<model::Game> games = {model::find_game(*core, kFabricGame).value()};
  std::shared_ptr<testing::FaultFileSystem> faults;
  const fs::path old_file = game() / "mods" / "sodium.jar";
  const fs::path manifest = game() / kManifestFile;
  const struct {
    const char* label;
    const char* version;
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"an immutable old file", "v2", [&] { faults->make_immutable(old_file); },
       "The old version couldn't be removed, so nothing changed: Operation not permitted (os error 1)"},
      {"a failed manifest write, new name", "v2", [&] { faults->fail_next_rename_onto(EIO, manifest); },
       "Input/output error (os error 5)"},
      {"a failed manifest write, same name", "v3", [&] { faults->fail_next_rename_onto(EIO, manifest); },
       "Input/output error (os error 5)"},
      {"a manifest that cannot be read", "v2",
       [&] {
         fs::remove(manifest);
         ::mkfifo(manifest.c_str(), 0644);
       },
       "The update can't be recorded (tolm-content.json can't be read: Unsupported file type.); nothing changed."},
  };
  for (const auto& c : cases) {
    fs::remove_all(game());
    put(old_file, old_jar);
    put(game() / kManifestFile, R"({"items": {"mods/sodium.jar": {"dependency": false, "kind": "mod",
      "project": "AANobbMI", "provider": "modrinth", "title": "Sodium", "version": "v1"}}, "schema": 1})");
    faults = std::make_shared<testing::FaultFileSystem>();
    core = testing::core_with_games(data_dir.path(), games, nullptr, faults);
    c.arrange();
    const auto before = content_snapshot(game());
    EXPECT_EQ(text_of(update({{"gameId", kFabricGame}, {"path", "mods/sodium.jar"}, {"versionId", c.version}})),
              c.expected)
        << c.label;
    EXPECT_EQ(content_snapshot(game()), before) << c.label;
    for (const fs::path& folder : {game(), game() / "mods"}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().extension() == ".tmp") << c.label << ": " << entry.path();
      }
    }
    EXPECT_TRUE(staging_empty()) << c.label;
  }
}

}  // namespace
}  // namespace tolm::content
