// The catalogs and version metadata against the fake game universe through the real client: what
// the services answer, what the caches keep, and what answers when the services are gone.
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "network/fetch.h"
#include "platform/linux/linux_file_system.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/network_seam.h"
#include "support/temp_dir.h"

namespace tolm::catalog {
namespace {
constexpr const char* kOffline = "You're offline, or the service is unavailable. Retry when connected.";
namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::FakeServices;
using testing::GameUniverse;
using testing::Reply;

class CatalogTest : public ::testing::Test {
 protected:
  // Every later connection is refused, as when the machine is offline.
  static void go_offline() { testing::reset_connection_seam(); }

  Json read_json(std::string_view relative) const { return Json::parse(testing::read_file(data / relative)); }

  size_t requests_for(const std::string& host, const std::string& path) const {
    return services.requests(host, path).size();
  }

  testing::TempDataDir data;
  FakeServices services;
  GameUniverse universe{services};
  testing::FakeSleeper sleeper;
  testing::FakeClock clock;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(5), std::chrono::seconds(10)}};
  platform::LinuxFileSystem files;
  const Catalog catalog{http, clock, files, data.path()};
  std::atomic<bool> cancel{false};
};

class StandardCatalogTest : public CatalogTest {
 protected:
  StandardCatalogTest() { testing::add_standard_universe(universe); }
};

TEST_F(StandardCatalogTest, OfflineTheCachesAnswerAsTheLastOnlineAnswer) {
  const Result<Json> online = list_versions(catalog);
  ASSERT_TRUE(online.ok()) << online.error();
  const Result<std::vector<std::string>> fabric = fabric_game_versions(catalog);
  const Result<std::vector<std::string>> quilt = quilt_game_versions(catalog);
  ASSERT_TRUE(fabric.ok() && quilt.ok());
  EXPECT_EQ(*fabric, (std::vector<std::string>{"1.20.1", "23w31a", "1.19.4"}));
  EXPECT_EQ(read_json("cache/manifest.json"), universe.manifest());
  EXPECT_EQ(read_json("cache/fabric-games.json")[1], Json({{"stable", false}, {"version", "23w31a"}}));
  EXPECT_TRUE(testing::read_file(data / "cache/quilt-games.json").starts_with("[\n  {\n    \"stable\": true,"));

  go_offline();
  const Result<Json> offline = list_versions(catalog);
  ASSERT_TRUE(offline.ok()) << offline.error();
  EXPECT_EQ(*offline, *online);
  EXPECT_EQ(fabric_game_versions(catalog).value_or({}), *fabric);
  EXPECT_EQ(quilt_game_versions(catalog).value_or({}), *quilt);
  EXPECT_EQ(load_version_manifest(catalog).value_or(nullptr), universe.manifest());
}

TEST_F(StandardCatalogTest, TheServiceIsAskedFirstAndItsAnswerReplacesTheCache) {
  testing::write_file(data / "cache/manifest.json", R"({"versions": [], "latest": "old"})");
  const Result<Json> list = list_versions(catalog);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ((*list)["versions"].size(), 5u);
  EXPECT_EQ(read_json("cache/manifest.json"), universe.manifest());
  EXPECT_EQ(requests_for(testing::kMojangMetaHost, testing::kManifestPath), 1u);
}

TEST_F(CatalogTest, OfflineWithoutCachesTheRequestsTextAnswers) {
  go_offline();
  EXPECT_EQ(list_versions(catalog).error(), kOffline);
  EXPECT_EQ(fabric_game_versions(catalog).error(), kOffline);
  EXPECT_EQ(quilt_game_versions(catalog).error(), kOffline);

  // A cache that does not parse counts as none; the request's text answers, not the parser's.
  testing::write_file(data / "cache/manifest.json", "{\"versions\": [");
  EXPECT_EQ(load_version_manifest(catalog).error(), kOffline);

  // The loader lists never fail the version list: offline without their caches they are empty.
  testing::write_file(data / "cache/manifest.json",
                      R"({"versions": [{"id": "1.20.1", "type": "release", "releaseTime": "2023-06-12"}]})");
  const Result<Json> list = list_versions(catalog);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(*list, Json::parse(R"({"fabricGames": [], "latest": null, "quiltGames": [], "versions": [
      {"fabric": false, "id": "1.20.1", "quilt": false, "releaseTime": "2023-06-12", "type": "release"}]})"));
}

TEST_F(StandardCatalogTest, AFabricListThatIsAnObjectIsEmptyAndCachedAsAnswered) {
  const Json odd = {{"versions", {{{"version", "1.20.1"}}}}};
  services.on(testing::kFabricMetaHost, testing::kFabricGamesPath, {Reply::text(200, odd.dump())});
  const Result<std::vector<std::string>> games = fabric_game_versions(catalog);
  ASSERT_TRUE(games.ok()) << games.error();
  EXPECT_TRUE(games->empty());
  EXPECT_EQ(read_json("cache/fabric-games.json"), odd);

  const Result<Json> list = list_versions(catalog);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ((*list)["fabricGames"], Json::array());
  for (const Json& row : (*list)["versions"]) EXPECT_EQ(row["fabric"], false) << row["id"];
}

TEST_F(StandardCatalogTest, AGameListWithoutATextVersionOrListedTwice) {
  services.on(testing::kQuiltMetaHost, testing::kQuiltGamesPath,
              {Reply::text(200, R"([{"version": "1.20.1"}, {"version": 7}, "x", {"version": "1.20.1"}])")});
  EXPECT_EQ(quilt_game_versions(catalog).value_or({}), (std::vector<std::string>{"1.20.1", "1.20.1"}));
  EXPECT_EQ(list_versions(catalog).value_or(nullptr)["quiltGames"], Json({"1.20.1"}));
}

TEST_F(CatalogTest, TheCutoffOfTheListedVersions) {
  const auto entry = [](const std::string& id, const std::string& type, const std::string& released) {
    return Json{{"id", id}, {"type", type}, {"releaseTime", released}};
  };
  universe.list(entry("new", "snapshot", "2011-11-18T22:00:00+00:00"))
      .list(entry("1.0", "release", "2011-11-18T22:00:00+00:00"))
      .list(entry("second-early", "release", "2011-11-18T21:59:59+00:00"))
      .list(entry("b1.8.1", "old_beta", "2099-01-01T00:00:00+00:00"))
      .list(entry("a1.0", "old_alpha", "2099-01-01T00:00:00+00:00"));
  const Result<Json> list = list_versions(catalog);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> ids;
  for (const Json& row : (*list)["versions"]) ids.push_back(row["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"new", "1.0"}));
}

TEST_F(CatalogTest, WithoutOneZeroTheCutoffIsTheDefault) {
  universe.list({{"id", "x"}, {"type", "release"}, {"releaseTime", "2011-11-18T00:00:00+00:00"}})
      .list({{"id", "y"}, {"type", "release"}, {"releaseTime", "2011-11-17T23:59:59+00:00"}});
  const Result<Json> list = list_versions(catalog);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ((*list)["versions"].size(), 1u);
  EXPECT_EQ((*list)["versions"][0]["id"], "x");
}

TEST_F(CatalogTest, AManifestWithoutAVersionsListAsksNoLoaderService) {
  services.on(testing::kMojangMetaHost, testing::kManifestPath, {Reply::text(200, R"({"latest": {}})")});
  EXPECT_EQ(list_versions(catalog).error(), "Invalid version manifest");
  EXPECT_EQ(requests_for(testing::kFabricMetaHost, testing::kFabricGamesPath), 0u);
  EXPECT_EQ(requests_for(testing::kQuiltMetaHost, testing::kQuiltGamesPath), 0u);
}

TEST_F(StandardCatalogTest, AManifestCacheThatCannotBeWrittenFailsTheManifest) {
  fs::create_directories(data / "cache/manifest.json");
  EXPECT_EQ(load_version_manifest(catalog).error(), "Is a directory (os error 21)");
  EXPECT_EQ(list_versions(catalog).error(), "Is a directory (os error 21)");
  EXPECT_EQ(resolve_version_json(catalog, testing::kStandardRelease, cancel).error(), "Is a directory (os error 21)");

  // A game list's cache that cannot be written is passed over.
  fs::remove(data / "cache/manifest.json");
  fs::create_directories(data / "cache/fabric-games.json");
  EXPECT_EQ(fabric_game_versions(catalog).value_or({}).size(), 3u);
  EXPECT_TRUE(list_versions(catalog).ok());
}

TEST_F(StandardCatalogTest, LoaderListsOfOneGameVersion) {
  const Result<Json> fabric = fabric_loaders(catalog, testing::kStandardRelease);
  ASSERT_TRUE(fabric.ok()) << fabric.error();
  ASSERT_EQ(fabric->size(), 2u);
  EXPECT_EQ((*fabric)[0]["version"], testing::kFabricLoaderVersion);
  EXPECT_EQ((*fabric)[0]["stable"], true);
  const Result<Json> quilt = quilt_loaders(catalog, testing::kStandardRelease);
  ASSERT_TRUE(quilt.ok()) << quilt.error();
  ASSERT_EQ(quilt->size(), 1u);
  EXPECT_EQ((*quilt)[0]["version"], testing::kQuiltLoaderVersion);

  services.on(testing::kFabricMetaHost, "/v2/versions/loader/1.19.4",
              {Reply::text(200, R"([{"loader": {"version": "0.1"}}, {"intermediary": {}}])")});
  EXPECT_EQ(fabric_loaders(catalog, "1.19.4").value_or(nullptr), Json::parse(R"([{"version": "0.1"}, null])"));
  services.on(testing::kQuiltMetaHost, "/v3/versions/loader/1.19.4", {Reply::text(200, R"({"loader": []})")});
  EXPECT_EQ(quilt_loaders(catalog, "1.19.4").error(), "Invalid Quilt metadata");
  EXPECT_EQ(fabric_loaders(catalog, "9.9").error(), "Fabric doesn't have that (HTTP 404). It may have been removed.");
  EXPECT_FALSE(fs::exists(data / "cache")) << "loader lists are never cached";
}

TEST_F(StandardCatalogTest, AGameVersionIsOnePathSegmentOrRefusedUnasked) {
  struct Case {
    const char* version;
    const char* message;
  } refused[] = {
      {"../x", "Unsafe archive path."}, {"", "Unsafe file path."},          {"/1.20.1", "Unsafe file path."},
      {"a:b", "Unsafe file path."},     {"1.20?x", "Unsafe archive path."}, {"con", "Reserved Windows filename."},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(fabric_loaders(catalog, c.version).error(), c.message) << c.version;
    EXPECT_EQ(quilt_loaders(catalog, c.version).error(), c.message) << c.version;
  }
  EXPECT_TRUE(services.requests().empty());

  services.on(testing::kFabricMetaHost, "/v2/versions/loader/1.20%23x%3Bb%25", {Reply::text(200, "[]")});
  EXPECT_EQ(fabric_loaders(catalog, "1.20#x;b%").value_or(nullptr), Json::array());
  ASSERT_EQ(services.requests().size(), 1u);
  EXPECT_EQ(services.requests()[0].query, "");
}

TEST_F(StandardCatalogTest, TheWholeLoaderListsAskTheirServices) {
  services.on(testing::kFabricMetaHost, "/v2/versions/loader", {Reply::text(200, R"([{"version": "0.16.9"}])")});
  services.on(testing::kQuiltMetaHost, "/v3/versions/loader", {Reply::text(200, R"([])")});
  EXPECT_EQ(fabric_loader_list(catalog).value_or(nullptr), Json::parse(R"([{"version": "0.16.9"}])"));
  EXPECT_EQ(quilt_loader_list(catalog).value_or(nullptr), Json::array());
}

TEST_F(StandardCatalogTest, AVersionIsResolvedOverItsChainAndItsFilesKept) {
  const Result<Json> resolved = resolve_version_json(catalog, testing::kChainChild, cancel);
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ((*resolved)["id"], testing::kChainChild);
  EXPECT_EQ((*resolved)["mainClass"], "tolm.test.MiddleMain");
  EXPECT_EQ((*resolved)["libraries"].back()["name"], "tolm.test:child-extra:1.0");
  // One manifest request for each level, and each document kept as it came.
  EXPECT_EQ(requests_for(testing::kMojangMetaHost, testing::kManifestPath), 3u);
  for (const char* id : {testing::kChainChild, testing::kChainMiddle, testing::kStandardRelease}) {
    const std::string kept = testing::read_file(data / "cache/versions" / id / "version.json");
    const Json listed = universe.manifest()["versions"];
    const auto entry = std::find_if(listed.begin(), listed.end(), [&](const Json& e) { return e["id"] == id; });
    ASSERT_NE(entry, listed.end());
    EXPECT_EQ(testing::sha1_hex(kept), (*entry)["sha1"]) << id;
  }
}

TEST_F(StandardCatalogTest, AVersionFileIsFetchedAgainUnlessItsChecksumMatches) {
  const std::string url = universe.document_url(testing::kStandardRelease);
  const std::string path = url.substr(url.find("/v1/"));
  const fs::path file = data / "cache/versions" / testing::kStandardRelease / "version.json";
  testing::write_file(file, R"({"id": "1.20.1", "mainClass": "tampered"})");
  const Result<Json> fetched = resolve_version_json(catalog, testing::kStandardRelease, cancel);
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_EQ((*fetched)["mainClass"], "net.minecraft.client.main.Main");
  EXPECT_EQ(requests_for(testing::kMojangMetaHost, path), 1u);

  // With the manifest from its cache, the matching file answers without any request.
  go_offline();
  const size_t before = services.requests().size();
  const Result<Json> offline = resolve_version_json(catalog, testing::kStandardRelease, cancel);
  ASSERT_TRUE(offline.ok()) << offline.error();
  EXPECT_EQ(*offline, *fetched);
  EXPECT_EQ(services.requests().size(), before);

  // Offline, a file that no longer matches cannot be brought back.
  testing::write_file(file, R"({"id": "1.20.1"})");
  EXPECT_EQ(resolve_version_json(catalog, testing::kStandardRelease, cancel).error(), "Download connection failed.");
}

TEST_F(StandardCatalogTest, ResolutionFailures) {
  EXPECT_EQ(resolve_version_json(catalog, "1.99", cancel).error(), "Version is not in the official manifest");
  EXPECT_EQ(resolve_version_json(catalog, "b1.8.1", cancel).error(),
            "Download server rejected the request (HTTP 404). Retry when the service is available.")
      << "listed but served nowhere";

  // A document whose checksum matches but that is not JSON: the JSON reader's text.
  const std::string broken = "{\"id\": \"broken\",";
  services.serve_file(testing::kMojangMetaHost, "/v1/packages/broken.json",
                      std::make_shared<const std::string>(broken));
  universe.list({{"id", "broken"},
                 {"type", "release"},
                 {"releaseTime", "2024-01-01T00:00:00+00:00"},
                 {"url", "https://piston-meta.mojang.com/v1/packages/broken.json"},
                 {"sha1", testing::sha1_hex(broken)}});
  EXPECT_EQ(
      resolve_version_json(catalog, "broken", cancel).error(),
      "syntax error while parsing object key - unexpected end of input; expected string literal at line 1 column 16");

  universe.list({{"id", "no-sum"}, {"type", "release"}, {"url", "https://piston-meta.mojang.com/x.json"}});
  EXPECT_EQ(resolve_version_json(catalog, "no-sum", cancel).error(), "Missing metadata checksum");
  universe.list({{"id", "no-url"}, {"type", "release"}, {"sha1", "00"}});
  EXPECT_EQ(resolve_version_json(catalog, "no-url", cancel).error(), "Missing metadata URL");

  services.on(testing::kMojangMetaHost, testing::kManifestPath, {Reply::text(200, R"({"versions": {}})")});
  EXPECT_EQ(resolve_version_json(catalog, testing::kStandardRelease, cancel).error(), "Invalid manifest");
}

TEST_F(CatalogTest, InheritanceIsFollowedToEightLevelsAndNoFurther) {
  // "v0" inherits "v1" ... inherits "v<deepest>"; each a document of the universe.
  for (int level = 9; level >= 0; --level) {
    testing::VersionDocument document("v" + std::to_string(level), "release", "2024-01-01T00:00:00+00:00");
    if (level < 9) document.inherits_from("v" + std::to_string(level + 1));
    document.library(testing::Library("lib:level" + std::to_string(level) + ":1").jar("jar"));
    universe.add(document);
  }
  EXPECT_EQ(resolve_version_json(catalog, "v0", cancel).error(), "Version inheritance is too deep.");
  EXPECT_EQ(requests_for(testing::kMojangMetaHost, testing::kManifestPath), 9u) << "levels 0 to 8";
  EXPECT_FALSE(fs::exists(data / "cache/versions/v9")) << "the tenth document is never fetched";

  const Result<Json> deepest = resolve_version_json(catalog, "v1", cancel);
  ASSERT_TRUE(deepest.ok()) << deepest.error();
  EXPECT_EQ((*deepest)["libraries"].size(), 9u);
  EXPECT_EQ((*deepest)["libraries"].front()["name"], "lib:level9:1");
  EXPECT_EQ((*deepest)["libraries"].back()["name"], "lib:level1:1");
}

}  // namespace
}  // namespace tolm::catalog
