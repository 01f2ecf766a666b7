// Modrinth links as import reviews, against the fake Modrinth API and CDN: which links are read
// and which refused before any request, the queries sent for each kind of game, the checks of the
// chosen version and file before anything is downloaded, and where the download lands.
#include "imports/modrinth_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imports/import_fixture.h"
#include "network/download.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::kModrinthApi;

// Ids of the two games with a loader. They differ from kGameId so that one core can hold a
// vanilla, a Fabric and a Quilt game, and a test picks the loader by passing an id.
constexpr const char* kFabricGame = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kQuiltGame = "16fd2706-8baf-433b-82eb-8c7fada847da";

// Keeps the sample game's Minecraft version, 1.21.4, which the versions offered by the fixture's
// projects list as well.
model::Game with_loader(const char* id, const char* loader) {
  model::Game game = testing::sample_game(id, std::string("Game ") + loader);
  game.loader = loader;
  return game;
}

// Sets up one core with three games and a fake Modrinth with a mod, a modpack and a shader
// project. Only the shader has a real archive behind it, so tests that follow an import to its end
// use the shader links.
class ModrinthLinkTest : public ::testing::Test, public ImportFixture {
 protected:
  ModrinthLinkTest() {
    core = testing::core_with_games(
        dir.path(),
        {testing::sample_game(), with_loader(kFabricGame, "0.16.9"), with_loader(kQuiltGame, "quilt:0.27.1")}, nullptr,
        files);
    for (const char* id : {kGameId, kFabricGame, kQuiltGame}) fs::create_directories(dir.path() / "games" / id);
    // The type doubles as the project's slug and, after "id-", as its id. That is why both
    // /shader/shader and /shader/id-shader find the same project.
    for (const char* type : {"mod", "modpack", "shader"}) {
      testing::ModrinthProject project = testing::modrinth_project(std::string("id-") + type, type, "Title", type);
      project.versions = {version_of(type)};
      providers.add(std::move(project));
    }
    // Serves the same bytes that version_of puts into the file record. The two must agree, or the
    // download would fail its digest check.
    providers.serve_download(kShaderUrl, shader_pack());
  }

  static constexpr const char* kShaderUrl = "https://cdn.modrinth.com/data/id-shader/versions/v1/sub/bsl.zip";

  // Built anew on each call, so it has to give identical bytes every time: one call feeds the file
  // record, another the CDN, and a third the comparison with the stored file. A file under
  // shaders/ is enough for the archive to be judged a shader pack.
  static std::string shader_pack() {
    return testing::zip_archive({{.name = "shaders/"}, {.name = "shaders/composite.fsh", .data = "void main() {}"}});
  }

  // Version v1 of a project, for 1.21.4; the shader's file is a real pack in a sub-folder.
  static json version_of(const std::string& type) {
    json version = testing::modrinth_version("v1", "id-" + type, "1.0", {"1.21.4"}, {"fabric", "quilt"});
    if (type == "shader") version["files"] = {testing::modrinth_file(kShaderUrl, "sub/bsl.zip", shader_pack())};
    return version;
  }

  // The default game has no loader, so a test about loaders must name one of the other two.
  Result<json> import(const std::string& link, const std::string& game = kGameId) {
    return import_modrinth_link(imports, *core, game, link);
  }

  // A folder that was never created counts as empty. It is tested first because fs::is_empty
  // throws on a path that does not exist.
  bool cache_empty() const {
    const fs::path cache = dir.path() / "cache/imports";
    return !fs::exists(cache) || fs::is_empty(cache);
  }
};

// Refusals come in three groups: text that is no absolute URL, a URL with the wrong scheme, host,
// port or user part, and a modrinth.com path that names no project or version.
TEST_F(ModrinthLinkTest, LinksOtherThanModrinthContentAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* link;
    const char* expected;
  };
  // Even :443 is refused, although it is the HTTPS default, since any written port disqualifies
  // the link. The last two rows hold percent-encoded dots: they decode to ".." and ".", which
  // cannot stand as a project or version name.
  const Case cases[] = {
      {"x", "Enter a Modrinth project or version URL."},
      {"", kEnterModrinthLink},
      {"modrinth.com/mod/shader", kEnterModrinthLink},
      {"http://modrinth.com/shader/shader", "Only HTTPS modrinth.com project/version links are accepted."},
      {"https://www.modrinth.com/shader/shader", kOnlyModrinthLinks},
      {"https://modrinth.com:8443/shader/shader", kOnlyModrinthLinks},
      {"https://modrinth.com:443/shader/shader", kOnlyModrinthLinks},
      {"https://u@modrinth.com/shader/shader", kOnlyModrinthLinks},
      {"https://modrinth.org/shader/shader", kOnlyModrinthLinks},
      {"https://modrinth.com/", "Use a Modrinth content URL."},
      {"https://modrinth.com/shader", kUseContentLink},
      {"https://modrinth.com/shader/shader/versions", kUseContentLink},
      {"https://modrinth.com/shader/shader/changelog/v1", kUseContentLink},
      {"https://modrinth.com/shader/shader/version/v1/extra", kUseContentLink},
      {"https://modrinth.com/plugin/shader", kUseContentLink},
      {"https://modrinth.com/shader/%2E%2E", kUseContentLink},
      {"https://modrinth.com/shader/shader/version/%2e", kUseContentLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const Result<json> imported = import(c.link);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error(), c.expected);
  }
  // One check after the loop covers all rows, because the log collects the requests of the whole
  // test.
  EXPECT_TRUE(services.requests().empty());
}

// Mods alone are filtered by loader. A vanilla game sends no filter, and a Quilt game asks for
// quilt and fabric since it can run both. A link that names a version needs no query at all.
TEST_F(ModrinthLinkTest, TheVersionQueryFollowsTheGamesLoaderForModsOnly) {
  struct Case {
    const char* link;
    const char* game;
    const char* path;
    const char* query;
  };
  // Decoded, the first query is game_versions=["1.21.4"] and the Quilt one adds
  // loaders=["quilt","fabric"]. A trailing slash, a query and a fragment in the link are dropped.
  // In the last row the encoded slash stays encoded, so "m od/x" remains one path segment.
  const Case cases[] = {
      {"https://modrinth.com/mod/mod", kGameId, "/v2/project/mod/version", "game_versions=%5B%221.21.4%22%5D"},
      {"https://modrinth.com/mod/mod/", kFabricGame, "/v2/project/mod/version",
       "game_versions=%5B%221.21.4%22%5D&loaders=%5B%22fabric%22%5D"},
      {"https://modrinth.com/mod/mod?x=1#y", kQuiltGame, "/v2/project/mod/version",
       "game_versions=%5B%221.21.4%22%5D&loaders=%5B%22quilt%22%2C%22fabric%22%5D"},
      {"https://modrinth.com/modpack/modpack", kFabricGame, "/v2/project/modpack/version",
       "game_versions=%5B%221.21.4%22%5D"},
      {"https://modrinth.com/mod/mod/version/1.0", kFabricGame, "/v2/project/mod/version/1.0", ""},
      {"https://modrinth.com/mod/m%20od%2Fx", kGameId, "/v2/project/m%20od%2Fx/version",
       "game_versions=%5B%221.21.4%22%5D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // The log grows from row to row, so the count taken here is the index of the first request
    // this import sends. The import's result is ignored, because some rows name content that
    // cannot be fetched.
    const size_t before = services.requests().size();
    (void)import(c.link, c.game);
    const std::vector<testing::LoggedRequest> requests = services.requests();
    // Guards the indexing below: without a new request, requests[before] would be out of range.
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].host, kModrinthApi);
    EXPECT_EQ(requests[before].path, c.path);
    EXPECT_EQ(requests[before].query, c.query);
  }
}

TEST_F(ModrinthLinkTest, AVersionsFileLandsInItsOwnCacheFolderAndIsReviewed) {
  // The first link takes a version from the project's list, the second names it directly and uses
  // the id in place of the slug. Both have to reach the same file.
  for (const char* link : {"https://modrinth.com/shader/shader", "https://modrinth.com/shader/id-shader/version/v1"}) {
    SCOPED_TRACE(link);
    const Result<json> review = import(link);
    ASSERT_TRUE(review.ok()) << review.error();
    EXPECT_EQ((*review)["kind"], "shader");
    const fs::path source = (*review)["source"].get<std::string>();
    EXPECT_EQ(source.filename(), "bsl.zip");
    EXPECT_EQ(source.parent_path().filename(), "sub");
    // The file lies at cache/imports/<own folder>/sub/bsl.zip. Going up three levels skips "sub"
    // and the import's own folder, whose name the test leaves open.
    EXPECT_EQ(source.parent_path().parent_path().parent_path(), dir.path() / "cache/imports");
    EXPECT_EQ(testing::read_file(source), shader_pack());
    // The token in the review is the key under which the core keeps the pending import, so a later
    // step can find it again.
    EXPECT_TRUE(core->pending.with([&](const auto& pending) { return pending.count((*review)["token"]) == 1; }));
  }
}

// The version, its file list, the URL, the file name and the checksum are all examined before the
// download starts, and each problem has its own message.
TEST_F(ModrinthLinkTest, VersionsAndFilesThatCannotBeUsedDownloadNothing) {
  const std::string path = "/v2/project/shader/version/v1";
  const json good = version_of("shader");
  // Changes one thing in a copy of a version that would import, so a row's refusal can be traced
  // to that change.
  const auto edit = [&](auto change) {
    json version = good;
    change(version);
    return version;
  };
  struct Case {
    const char* label;
    json version;
    std::string expected;
  };
  const Case cases[] = {
      {"other Minecraft versions", edit([](json& v) { v["game_versions"] = {"1.20.1"}; }),
       "This Modrinth version does not list the selected Minecraft version."},
      {"no version list", edit([](json& v) { v.erase("game_versions"); }), kVersionLacksGame},
      {"files not a list", edit([](json& v) { v["files"] = "x"; }), "No downloadable files"},
      {"no files", edit([](json& v) { v["files"] = json::array(); }), "No files"},
      {"a file without a URL", edit([](json& v) { v["files"][0].erase("url"); }), kNoFileUrl},
      {"a file elsewhere", edit([](json& v) { v["files"][0]["url"] = "https://example.com/bsl.zip"; }),
       "Download URL is outside the Modrinth CDN."},
      {"a CDN port", edit([](json& v) { v["files"][0]["url"] = "https://cdn.modrinth.com:443/bsl.zip"; }),
       kOutsideModrinthCdn},
      {"no file name", edit([](json& v) { v["files"][0]["filename"] = 5; }), kNoFilename},
      {"a way out", edit([](json& v) { v["files"][0]["filename"] = "../bsl.zip"; }), "Unsafe archive path."},
      {"no SHA-512", edit([](json& v) { v["files"][0]["hashes"].erase("sha512"); }), kMissingChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Replaces the reply at the same path for each row, which lets one link serve them all.
    providers.set_body(kModrinthApi, path, c.version);
    const Result<json> imported = import("https://modrinth.com/shader/shader/version/v1");
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error(), c.expected);
  }
  // Checked once for all rows: no refusal came after a download or left a folder behind.
  EXPECT_EQ(cdn_requests(), 0u);
  EXPECT_TRUE(cache_empty());

  // A link without a version reads the project's list instead. An empty list means nothing suits
  // the game, and that has its own message.
  providers.set_body(kModrinthApi, "/v2/project/shader/version", json::array());
  EXPECT_EQ(import("https://modrinth.com/shader/shader").error(), "No compatible version was found.");
}

TEST_F(ModrinthLinkTest, ADownloadThatFailsItsDigestStoresNoReview) {
  json version = version_of("shader");
  // A SHA-512 digest has 128 hex digits, so the record looks complete and passes the earlier check
  // for a missing checksum. The mismatch shows only once the bytes have arrived.
  version["files"][0]["hashes"]["sha512"] = std::string(128, '0');
  providers.set_body(kModrinthApi, "/v2/project/shader/version/v1", version);
  const Result<json> imported = import("https://modrinth.com/shader/shader/version/v1");
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), network::kVerificationFailed);
  EXPECT_TRUE(core->pending.with([](const auto& pending) { return pending.empty(); }));
}

TEST_F(ModrinthLinkTest, ACdnRedirectToAHostThatIsNotAllowedSaysSo) {
  // Overrides the download set up by the fixture. The URL in the version is on the CDN and passes
  // the first check, so the refusal has to come from looking at the redirect's target.
  services.on("cdn.modrinth.com", "/data/id-shader/versions/v1/sub/bsl.zip",
              {testing::Reply::redirect(302, "https://evil.example/bsl.zip")});
  const Result<json> imported = import("https://modrinth.com/shader/shader/version/v1");
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), "This download host is not allowed.");
  EXPECT_TRUE(core->pending.with([](const auto& pending) { return pending.empty(); }));
  // The new host is judged before it is contacted, so it must not have received a request.
  EXPECT_TRUE(services.requests("evil.example", "/bsl.zip").empty());
}

// The boolean primary on b lets it win over a, which stands before it. With no file marked that
// way the first is taken. An empty list, a list of another type and a version that is no object
// all give nullopt.
TEST(PrimaryOrFirstFile, ThePrimaryElseTheFirst) {
  const json a = {{"filename", "a"}};
  const json b = {{"filename", "b"}, {"primary", true}};
  const json c = {{"filename", "c"}, {"primary", "true"}};
  EXPECT_EQ(primary_or_first_file({{"files", {a, b}}}), b);
  EXPECT_EQ(primary_or_first_file({{"files", {c, a}}}), c);
  EXPECT_EQ(primary_or_first_file({{"files", json::array()}}), std::nullopt);
  EXPECT_EQ(primary_or_first_file({{"files", "a"}}), std::nullopt);
  EXPECT_EQ(primary_or_first_file(json::array()), std::nullopt);
}

TEST(JsonArrayContains, TextsComparedByteForByte) {
  // The number and the null must be passed over without a conversion: asking for "1" does not find
  // the number 1, and asking for "1.21.4 " fails on the trailing space.
  const json list = {"1.21.4", 1, nullptr, "1.21"};
  EXPECT_TRUE(json_array_contains(list, "1.21.4"));
  EXPECT_TRUE(json_array_contains(list, "1.21"));
  EXPECT_FALSE(json_array_contains(list, "1.21.4 "));
  EXPECT_FALSE(json_array_contains(list, "1"));
  // A plain string is not a list, so it contains nothing, not even a text equal to itself.
  EXPECT_FALSE(json_array_contains("1.21.4", "1.21.4"));
}

}  // namespace
}  // namespace tolm::imports
