// The fake game: Java sources under tests/support/fake_game, compiled when a test asks for them
// with the machine's javac for Java 8, packed as a client jar (tolm.fakegame.Main and its
// window), a library jar (tolm.fakegame.lib.Helper) that the client needs on its class path, and
// a Fabric loader jar whose KnotClient starts the client as a Fabric profile's main class.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "base/result.h"
#include "support/game_documents.h"

namespace tolm::testing {

inline constexpr const char* kFakeGameMain = "tolm.fakegame.Main";
inline constexpr const char* kFakeGameNative = "libtolmfake.so";
inline constexpr const char* kFakeKnotClient = "net.fabricmc.loader.impl.launch.knot.KnotClient";

struct FakeGameJars {
  std::string client;  // the bytes of the client jar
  std::string helper;  // the bytes of the helper library's jar
  // The bytes of the Fabric loader's jar: a fabric.mod.json of "fabricloader" and kFakeKnotClient,
  // which prints "KNOT CLIENT STARTED" and then runs tolm.fakegame.Main with its arguments.
  std::string fabric_loader;
};

// Compiles the sources into `work` and packs the jars; fails with javac's output.
Result<FakeGameJars> build_fake_game(const std::filesystem::path& work);

// A release `id` that runs the fake game: its client, the helper library, a Linux natives jar
// holding kFakeGameNative, `asset_objects` small asset objects, a logging file, Java `java`, and
// the game arguments --username, --version, --accessToken and --uuid with their placeholders.
VersionDocument fake_game_version(const std::string& id, const FakeGameJars& jars, size_t asset_objects = 3,
                                  unsigned java = 17);

// The two asset layouts of old versions, each in the shape of one real version.
enum class LegacyAssets {
  kVirtual,    // 1.7.2: index "legacy" marked "virtual", "--session" and "--version" options
  kResources,  // 1.5.2: index "pre-1.6" marked "map_to_resources", name and session by position
};

// The asset objects every legacy fake version names: name -> bytes.
const std::map<std::string, std::string>& legacy_asset_objects();

// A release `id` of the old kind that runs the fake game: "minecraftArguments" in the shape of the
// layout's version (ending "--gameDir ${game_directory} --assetsDir ${game_assets}"), Java 8 as
// "jre-legacy", the client, the helper library, a Linux natives jar holding kFakeGameNative and
// the asset index of the layout holding legacy_asset_objects.
VersionDocument fake_legacy_game_version(const std::string& id, const std::string& release_time,
                                         const FakeGameJars& jars, LegacyAssets assets);

}  // namespace tolm::testing
