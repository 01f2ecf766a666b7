// The fake game universe read through the real client and the catalog's readings: what later
// install and launch tests stand on.
#include "support/game_universe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "network/network.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"

namespace tolm::catalog {
namespace {
using Json = nlohmann::json;
using testing::FakeServices;
using testing::FakeSleeper;
using testing::GameUniverse;

const platform::OperatingSystem kLinux{"linux", "x86_64", "6.1.0"};
const platform::OperatingSystem kWindows{"windows", "x86_64", "10.0"};

class Universe : public ::testing::Test {
 protected:
  Universe() { testing::add_standard_universe(universe); }

  Result<Json> fetch(std::string_view url) { return network::fetch_json(shared, url, std::nullopt, {}); }

  // A version's document as the manifest points to it.
  Result<Json> document(std::string_view id) {
    TOLM_ASSIGN_OR_RETURN(const Json manifest, fetch(kManifestUrl));
    TOLM_ASSIGN_OR_RETURN(const VersionSource source, read_version_source(manifest, id));
    return fetch(source.url);
  }

  FakeServices services;
  GameUniverse universe{services};
  FakeSleeper sleeper;
  network::SharedClient shared{sleeper, network::Timeouts{std::chrono::seconds(5), std::chrono::seconds(10)}};
};

std::vector<std::string> row_ids(const Json& list, const char* flag = nullptr) {
  std::vector<std::string> ids;
  for (const Json& row : list["versions"]) {
    if (flag == nullptr || row[flag] == true) ids.push_back(row["id"]);
  }
  return ids;
}

TEST_F(Universe, ListsItsReleasesAndSnapshotsSinceOneZero) {
  const Result<Json> manifest = fetch(kManifestUrl);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  const Result<Json> fabric = fetch(kFabric.games_url);
  ASSERT_TRUE(fabric.ok()) << fabric.error();
  const Result<Json> quilt = fetch(kQuilt.games_url);
  ASSERT_TRUE(quilt.ok()) << quilt.error();
  const Result<Json> list = read_version_list(*manifest, read_game_versions(*fabric), read_game_versions(*quilt));
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(row_ids(*list),
            (std::vector<std::string>{"23w31a", "1.20.1-tolm-child", "1.20.1-tolm-mid", "1.20.1", "1.0"}));
  EXPECT_EQ(row_ids(*list, "fabric"), (std::vector<std::string>{"23w31a", "1.20.1"}));
  EXPECT_EQ(row_ids(*list, "quilt"), (std::vector<std::string>{"1.20.1"}));
  EXPECT_EQ((*list)["latest"], Json({{"release", "1.20.1"}, {"snapshot", "23w31a"}}));
  EXPECT_EQ((*list)["fabricGames"], Json({"1.19.4", "1.20.1", "23w31a"}));
}

TEST_F(Universe, TheTwoLevelChainMergesOverTheRelease) {
  const Result<Json> resolved =
      resolve_version_chain(testing::kChainChild, [&](std::string_view id) { return document(id); });
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ((*resolved)["id"], testing::kChainChild);
  EXPECT_EQ((*resolved)["inheritsFrom"], testing::kChainMiddle);
  EXPECT_EQ((*resolved)["mainClass"], "tolm.test.MiddleMain");
  EXPECT_EQ((*resolved)["javaVersion"]["majorVersion"], 17);
  std::vector<std::string> names;
  for (const Json& library : (*resolved)["libraries"]) names.push_back(library["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"com.mojang:logging:1.1.1", "org.lwjgl:lwjgl:3.3.1:natives-linux",
                                             "org.lwjgl:lwjgl:3.3.1:natives-windows",
                                             "org.lwjgl:lwjgl:3.3.1:natives-macos", "ca.weblite:java-objc-bridge:1.1",
                                             "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
                                             "org.lwjgl:lwjgl:3.3.2", "tolm.test:child-extra:1.0"}));
  EXPECT_EQ((*resolved)["arguments"]["game"].back(), "--middle");
  EXPECT_EQ((*resolved)["arguments"]["jvm"].back(), "-Dchild=1");
  EXPECT_EQ((*resolved)["arguments"]["jvm"].size(), 7u);
}

TEST_F(Universe, TheReleaseHasLibrariesForEverySystem) {
  const Result<Json> release = document(testing::kStandardRelease);
  ASSERT_TRUE(release.ok()) << release.error();
  for (const auto& [os, expected] :
       {std::pair{kLinux, std::vector<std::string>{"com.mojang:logging:1.1.1", "org.lwjgl:lwjgl:3.3.1",
                                                   "org.lwjgl:lwjgl:3.3.1:natives-linux",
                                                   "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209"}},
        std::pair{kWindows, std::vector<std::string>{"com.mojang:logging:1.1.1", "org.lwjgl:lwjgl:3.3.1",
                                                     "org.lwjgl:lwjgl:3.3.1:natives-windows",
                                                     "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209"}}}) {
    SCOPED_TRACE(os.name);
    std::vector<std::string> applying;
    const Json* natives = nullptr;
    for (const Json& library : (*release)["libraries"]) {
      if (!rule_matches(library.contains("rules") ? library["rules"] : Json(), os)) continue;
      applying.push_back(library["name"]);
      if (const Json* found = native_download(library, os)) natives = found;
    }
    EXPECT_EQ(applying, expected);
    ASSERT_NE(natives, nullptr);
    EXPECT_EQ((*natives)["path"],
              "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-" +
                  std::string(os.name == "linux" ? "linux" : "windows-64") + ".jar");
  }
}

TEST_F(Universe, LoaderListsAndProfilesAreServed) {
  const Result<std::string> url = loader_list_url(kFabric, testing::kStandardRelease);
  ASSERT_TRUE(url.ok()) << url.error();
  const Result<Json> reply = fetch(*url);
  ASSERT_TRUE(reply.ok()) << reply.error();
  const Result<Json> loaders = read_loader_list(kFabric, *reply);
  ASSERT_TRUE(loaders.ok()) << loaders.error();
  ASSERT_EQ(loaders->size(), 2u);
  EXPECT_EQ((*loaders)[0]["version"], "0.14.21");
  EXPECT_EQ((*loaders)[1]["version"], "0.14.20");

  const Result<Json> profile = fetch(*url + "/0.14.21/profile/json");
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ((*profile)["inheritsFrom"], testing::kStandardRelease);
  const Result<Json> quilt = fetch(*loader_list_url(kQuilt, testing::kStandardRelease) + "/0.19.2/profile/json");
  ASSERT_TRUE(quilt.ok()) << quilt.error();
  EXPECT_EQ((*quilt)["mainClass"], "org.quiltmc.loader.impl.launch.knot.KnotClient");
  const Result<std::string> checksum = network::fetch_checksum(
      shared, std::string(testing::kFabricMavenBase) + testing::maven_path("org.ow2.asm:asm:9.5") + ".sha1");
  ASSERT_TRUE(checksum.ok()) << checksum.error();
  EXPECT_EQ(checksum->size(), 40u);
}

}  // namespace
}  // namespace tolm::catalog
