// The fake game: Java sources under tests/support/fake_game, compiled when a test asks for them
// with the machine's javac for Java 8, packed as a client jar (tolm.fakegame.Main and its
// window), a library jar (tolm.fakegame.lib.Helper) that the client needs on its class path, and
// a Fabric loader jar whose KnotClient starts the client as a Fabric profile's main class.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.h"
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

}  // namespace tolm::testing
