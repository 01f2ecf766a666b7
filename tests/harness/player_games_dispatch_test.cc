// Games as players keep them and as old versions want them, run through the harness with the fake
// game on the real JVM: folders the player linked, and releases from before the shared object
// store with their own asset layouts, session argument and Java 8.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness/harness_process.h"
#include "support/content_files.h"
#include "support/fake_game.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"
#include "support/game_universe.h"
#include "support/temp_dir.h"

namespace tolm::harness {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

constexpr const char* kFakeVersion = "1.20.1-fake";

class PlayerGamesTest : public HarnessTest {
 protected:
  void SetUp() override {
    const Result<testing::FakeGameJars> built = testing::build_fake_game(root.path());
    ASSERT_TRUE(built.ok()) << built.error();
    jars = *built;
    universe.add(testing::fake_game_version(kFakeVersion, jars));
    testing::add_standard_universe(universe);
    for (const char* host :
         {testing::kMojangMetaHost, testing::kFabricMetaHost, testing::kQuiltMetaHost, testing::kAdoptiumHost,
          testing::kModrinthApi, "libraries.minecraft.net", "resources.download.minecraft.net",
          "piston-data.mojang.com", "github.com", "maven.fabricmc.net", "cdn.modrinth.com"}) {
      options.insert(options.end(),
                     {"--connect-to", std::string(host) + ":443:127.0.0.1:" + std::to_string(services.port())});
    }
    options.insert(options.end(), {"--cafile", services.ca_file().string()});
  }

  // One run of the harness with the universe's options, waiting after each op.
  ProcessRun run_ops(const std::vector<std::string>& ops) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--wait", "--events", events().string()});
    arguments.insert(arguments.end(), ops.begin(), ops.end());
    return run(arguments);
  }

  // A new game of `version` for the offline player Steve: its id and folder.
  std::pair<std::string, fs::path> create_game(const std::string& name, const std::string& version,
                                               const std::string& loader = "") {
    json game{{"name", name}, {"version", version}, {"memory", 1024}};
    if (!loader.empty()) game["loader"] = loader;
    const ProcessRun created = run_ops({"offlineAccount", R"({"name":"Steve"})", "createGame", game.dump()});
    EXPECT_EQ(created.status, 0) << created.errors;
    if (created.lines.size() != 2) return {};
    const json reply = json::parse(created.lines[1]);
    EXPECT_TRUE(reply.contains("ok")) << created.lines[1];
    if (!reply.contains("ok")) return {};
    const std::string id = reply["ok"]["id"];
    return {id, data_dir() / "games" / reply["ok"].value("folder", id)};
  }

  // The arguments the fake game reported in its log, in order.
  static std::vector<std::string> game_arguments(const fs::path& folder) {
    std::vector<std::string> arguments;
    std::istringstream log(read_file(folder / "logs/tolm-latest.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with("ARG ")) arguments.push_back(line.substr(4));
    }
    return arguments;
  }

  // The failure texts of the operations recorded in the events file.
  std::vector<std::string> failures() const {
    std::vector<std::string> texts;
    for (const json& line : event_lines()) {
      if (line["event"] == "operation" && line["payload"]["phase"] == "failed") {
        texts.push_back(line["payload"]["error"].is_string() ? line["payload"]["error"].get<std::string>()
                                                             : line["payload"]["message"].get<std::string>());
      }
    }
    return texts;
  }

  testing::FakeGameJars jars;
  testing::FakeServices services;
  testing::GameUniverse universe{services};
  std::vector<std::string> options;
};

// The folder right after `option` in `arguments`, or "" when the option is missing.
std::string after(const std::vector<std::string>& arguments, const std::string& option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

// Worlds, packs and screenshots shared between games through links: the program starts, the
// game installs and plays, and the shared folders keep what they held, links and all.
TEST_F(PlayerGamesTest, AGameWithLinkedFoldersInstallsAndPlays) {
  const auto [id, folder] = create_game("Shared", kFakeVersion);
  ASSERT_FALSE(id.empty());
  const fs::path shared = root.path() / "shared";
  write_file(shared / "saves/World/level.dat", "the shared world");
  fs::create_directories(shared / "resourcepacks");
  fs::create_directories(shared / "screenshots");
  for (const char* name : {"saves", "resourcepacks", "screenshots"}) {
    fs::remove_all(folder / name);
    fs::create_directory_symlink(shared / name, folder / name);
  }

  const std::string game = json{{"id", id}}.dump();
  const ProcessRun played = run_ops({"install", game, "launch", game});
  ASSERT_EQ(played.status, 0) << played.lines.size() << " " << played.errors;
  EXPECT_EQ(played.lines, (std::vector<std::string>{R"({"ok":{"started":true}})", R"({"ok":{"started":true}})"}));
  EXPECT_EQ(failures(), std::vector<std::string>{});
  const std::string log = read_file(folder / "logs/tolm-latest.log");
  EXPECT_NE(log.find("HELPER found\n"), std::string::npos) << log;
  for (const char* name : {"saves", "resourcepacks", "screenshots"}) EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
  EXPECT_EQ(read_file(folder / "saves/World/level.dat"), "the shared world");
  EXPECT_TRUE(fs::is_empty(shared / "resourcepacks"));
  EXPECT_TRUE(fs::is_empty(shared / "screenshots"));
}

// A mod is never written through a linked mods folder: the install refuses, naming the folder,
// and the folder the link leads to stays as it was.
TEST_F(PlayerGamesTest, AModIsNotInstalledIntoALinkedModsFolder) {
  testing::FakeProviders providers(services);
  testing::ModrinthProject mod = testing::modrinth_project("LinkMod0", "link-mod", "Link Mod");
  const std::string jar = testing::fabric_mod_jar("link-mod");
  const std::string url = "https://cdn.modrinth.com/data/LinkMod0/versions/v-LinkMod0/link-mod.jar";
  json version = testing::modrinth_version("v-LinkMod0", "LinkMod0", "1.0.0", {testing::kStandardRelease}, {"fabric"});
  version["files"] = {testing::modrinth_file(url, "link-mod.jar", jar)};
  mod.versions = {version};
  providers.serve_download(url, jar);
  providers.add(std::move(mod));

  const auto [id, folder] =
      create_game("Modded", testing::kStandardRelease, std::string("fabric:") + testing::kFabricLoaderVersion);
  ASSERT_FALSE(id.empty());
  const fs::path shared = root.path() / "shared mods";
  write_file(shared / "mine.jar", "the player's own mod");
  fs::remove_all(folder / "mods");
  fs::create_directory_symlink(shared, folder / "mods");

  const ProcessRun installed = run_ops(
      {"discoverInstall", json{{"gameId", id}, {"id", "LinkMod0"}, {"provider", "modrinth"}, {"kind", "mod"}}.dump()});
  ASSERT_EQ(installed.status, 0) << installed.errors;
  const std::string refused = "Couldn't finish installing (" + (folder / "mods").string() +
                              ": Links and junctions are not permitted here.). Nothing was changed in Modded.";
  const std::string reply = json{{"error", refused}}.dump();
  EXPECT_EQ(installed.lines, std::vector<std::string>{reply});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"mine.jar"});
}

// Releases before the shared object store read their assets as plain files: 1.6 to 1.7.2 from a
// folder of their index's own, up to 1.5.2 from the game folder's resources. Both install with
// their copies built, and play on Java 8 with the old session argument and that folder.
TEST_F(PlayerGamesTest, OldVersionsPlayFromTheirAssetLayouts) {
  const fs::path virtual_folder = data_dir() / "cache/assets/virtual/legacy";
  const struct {
    const char* version;
    const char* release_time;
    testing::LegacyAssets assets;
    bool virtual_layout;
  } cases[] = {
      {"1.7.2", "2013-10-25T13:00:00+00:00", testing::LegacyAssets::kVirtual, true},
      {"1.5.2", "2013-04-25T15:45:00+00:00", testing::LegacyAssets::kResources, false},
  };
  for (const auto& c : cases) {
    universe.add(testing::fake_legacy_game_version(c.version, c.release_time, jars, c.assets));
  }
  for (const auto& c : cases) {
    const auto [id, folder] = create_game(std::string("Old ") + c.version, c.version);
    ASSERT_FALSE(id.empty()) << c.version;
    const std::string game = json{{"id", id}}.dump();
    const ProcessRun played = run_ops({"install", game, "launch", game});
    ASSERT_EQ(played.status, 0) << c.version << ": " << played.errors;
    EXPECT_EQ(played.lines, (std::vector<std::string>{R"({"ok":{"started":true}})", R"({"ok":{"started":true}})"}))
        << c.version;
    EXPECT_EQ(failures(), std::vector<std::string>{}) << c.version;

    const fs::path assets = c.virtual_layout ? virtual_folder : folder / "resources";
    const std::vector<std::string> arguments = game_arguments(folder);
    EXPECT_EQ(after(arguments, "--gameDir"), folder.string()) << c.version;
    EXPECT_EQ(after(arguments, "--assetsDir"), assets.string()) << c.version;
    const std::string session = c.virtual_layout ? after(arguments, "--session") : arguments.at(1);
    // The log hides the profile's UUID without hyphens, which is what follows "token:0:".
    EXPECT_EQ(session, "token:0:[REDACTED]") << c.version;
    for (const auto& [name, bytes] : testing::legacy_asset_objects()) {
      EXPECT_EQ(read_file(assets / name), bytes) << c.version << " " << name;
    }
    EXPECT_EQ(fs::exists(folder / "resources"), !c.virtual_layout) << c.version;
    // Java 8 takes no argument file: the whole command line is the program's own.
    const json plan = json::parse(read_file(folder / "launch-plan.json"));
    EXPECT_TRUE(plan["java"].get<std::string>().starts_with((data_dir() / "cache/runtimes/java-8/").string()))
        << plan["java"];
    EXPECT_EQ(read_file(folder / "logs/tolm-latest.log").find("ARGFILE"), std::string::npos) << c.version;
  }
}

}  // namespace
}  // namespace tolm::harness
