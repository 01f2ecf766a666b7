// The fake game: Java sources under tests/support/fake_game, compiled when a test asks for them
// with the machine's javac for Java 8, packed as a client jar (tolm.fakegame.Main and its
// window) and a library jar (tolm.fakegame.lib.Helper) that the client needs on its class path.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.h"
#include "support/game_documents.h"

namespace tolm::testing {

inline constexpr const char* kFakeGameMain = "tolm.fakegame.Main";
inline constexpr const char* kFakeGameNative = "libtolmfake.so";

struct FakeGameJars {
  std::string client;  // the bytes of the client jar
  std::string helper;  // the bytes of the helper library's jar
};

// Compiles the sources into `work` and packs the jars; fails with javac's output.
Result<FakeGameJars> build_fake_game(const std::filesystem::path& work);

// A release `id` that runs the fake game: its client, the helper library, a Linux natives jar
// holding kFakeGameNative, `asset_objects` small asset objects, a logging file, Java `java`, and
// the game arguments --username, --version, --accessToken and --uuid with their placeholders.
VersionDocument fake_game_version(const std::string& id, const FakeGameJars& jars, size_t asset_objects = 3,
                                  unsigned java = 17);

}  // namespace tolm::testing
