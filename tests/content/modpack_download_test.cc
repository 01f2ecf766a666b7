// The modpack download: which version and which file are taken, the refusals before any
// download, and the pack file that lands in a folder of its own under cache/imports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/provider_fixture.h"
#include "support/content_files.h"
#include "support/temp_dir.h"

namespace tolm::content {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kModrinthApi;

// Builds Modrinth packs on the fake services, asks for a download and compares the bytes that land
// on disk. pack_version makes a version's JSON and also serves its file, add_pack publishes the
// finished versions under one project, and downloaded checks the place of the file and returns its
// content. Since the bytes come from the version's id, the content shows which version was taken.
// Changes to a version's JSON must come before add_pack, which takes the versions by value.
class ModpackDownloadTest : public ProviderTest {
 protected:
  // A version of the pack "pack1" whose one primary file is <id>.mrpack, served by the fake CDN.
  json pack_version(const std::string& id, const std::string& type,
                    const std::vector<std::string>& loaders = {"fabric"}) {
    json version = testing::modrinth_version(id, "pack1", id, {"1.20.1"}, loaders);
    version["version_type"] = type;
    const std::string url = "https://cdn.modrinth.com/data/pack1/versions/" + id + "/" + id + ".mrpack";
    // The entry is made from the same bytes that are served below, so its checksum matches unless
    // a test serves something else.
    version["files"] = {testing::modrinth_file(url, id + ".mrpack", testing::mrpack(id))};
    providers.serve_download(url, testing::mrpack(id));
    return version;
  }

  void add_pack(std::vector<json> versions) {
    testing::ModrinthProject pack = testing::modrinth_project("pack1", "cozy-pack", "Cozy Pack", "modpack");
    pack.versions = std::move(versions);
    providers.add(pack);
  }

  Result<json> download(const json& args) { return download_modpack(content, *core, args); }

  // The downloaded file's name, after checking that it lies in a new folder under cache/imports.
  std::string downloaded(const Result<json>& reply) {
    EXPECT_TRUE(reply.ok()) << text_of(reply);
    // EXPECT_TRUE doesn't stop the function, so a failed reply has to leave here before its path
    // is read.
    if (!reply.ok()) return "";
    const fs::path path = reply->at("path").get<std::string>();
    // Two steps up from the file must be cache/imports itself, which proves exactly one folder in
    // between.
    EXPECT_EQ(path.parent_path().parent_path(), data_dir.path() / "cache" / "imports");
    EXPECT_EQ(path.parent_path().filename().string().size(), 36u);
    return testing::read_file(path);
  }
};

TEST_F(ModpackDownloadTest, TheFirstReleaseElseTheFirstVersion) {
  // The order of the list decides, not the names: b2 is passed over as a beta, and r1 comes before
  // r0.
  add_pack({pack_version("b2", "beta"), pack_version("r1", "release"), pack_version("r0", "release")});
  EXPECT_EQ(downloaded(download({{"id", "cozy-pack"}})), testing::mrpack("r1"));
  const std::vector<testing::LoggedRequest> asked = providers.requests(kModrinthApi, "/v2/project/cozy-pack/version");
  ASSERT_EQ(asked.size(), 1u);
  // Decoded, the query is loaders=["fabric","quilt"], so the choice of loader is made by the
  // provider's filter.
  EXPECT_EQ(asked[0].query, "loaders=%5B%22fabric%22%2C%22quilt%22%5D");
}

TEST_F(ModpackDownloadTest, AllBetasGiveTheFirstBeta) {
  add_pack({pack_version("b2", "beta"), pack_version("b1", "beta")});
  EXPECT_EQ(downloaded(download({{"id", "pack1"}, {"provider", "modrinth"}})), testing::mrpack("b2"));
}

TEST_F(ModpackDownloadTest, ANamedVersionIsTakenAsItIs) {
  // With forge as its one loader, this version drops out of the filtered list and the first call
  // finds nothing. Naming it by versionId skips that filter.
  add_pack({pack_version("f1", "release", {"forge"})});
  EXPECT_EQ(text_of(download({{"id", "pack1"}})), "This modpack has no Fabric or Quilt version TOLM can run.");
  EXPECT_EQ(downloaded(download({{"id", "pack1"}, {"versionId", "f1"}})), testing::mrpack("f1"));
}

TEST_F(ModpackDownloadTest, TwoCallsMakeTwoFolders) {
  add_pack({pack_version("r1", "release")});
  const Result<json> first = download({{"id", "pack1"}});
  const Result<json> second = download({{"id", "pack1"}});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first->at("path"), second->at("path"));
  EXPECT_EQ(downloaded(second), testing::mrpack("r1"));
}

TEST_F(ModpackDownloadTest, Refusals) {
  json zip_first = pack_version("zip", "release");
  // The version does hold a .mrpack file, but the .zip is marked primary. The refusal shows that
  // the primary file is judged alone, with no search for a better one.
  zip_first["files"] = {testing::modrinth_file("https://cdn.modrinth.com/data/pack1/example.zip", "example.zip", "z"),
                        testing::modrinth_file("https://cdn.modrinth.com/data/pack1/real.mrpack", "real.mrpack",
                                               testing::mrpack("real"), false)};
  zip_first["files"][0]["primary"] = true;
  json upper = pack_version("upper", "release");
  // The extension is compared with its case, so .MRPACK isn't taken for a pack file.
  upper["files"][0]["filename"] = "upper.MRPACK";
  json subdomain = pack_version("sub", "release");
  // The CDN's host must match as a whole; a subdomain of it is refused too.
  subdomain["files"][0]["url"] = "https://eu.cdn.modrinth.com/data/pack1/sub.mrpack";
  json no_url = pack_version("nourl", "release");
  no_url["files"][0].erase("url");
  json no_name = pack_version("noname", "release");
  // A number in place of the name counts as no name at all.
  no_name["files"][0]["filename"] = 7;
  json no_files = pack_version("nofiles", "release");
  no_files["files"] = json::array();
  json no_sum = pack_version("nosum", "release");
  no_sum["files"][0]["hashes"].erase("sha512");
  json reserved = pack_version("reserved", "release");
  // Windows reserves the device name "con" even when an extension follows, and the name is refused
  // on this platform too.
  reserved["files"][0]["filename"] = "con.mrpack";
  add_pack({zip_first, upper, subdomain, no_url, no_name, no_files, no_sum, reserved});

  struct Case {
    json args;
    const char* expected;
  };
  const auto version = [](const char* id) { return json{{"id", "pack1"}, {"versionId", id}}; };
  const std::vector<Case> cases = {
      {{{"id", "pack1"}, {"provider", "curseforge"}}, "CurseForge modpacks can't be installed by TOLM yet."},
      {{{"id", "../pack1"}}, "Invalid project ID."},
      {json::object(), "Invalid project ID."},
      {{{"id", "pack1"}, {"versionId", ""}}, "Invalid project ID."},
      {version("zip"), "This modpack version isn't a Modrinth pack file."},
      {version("upper"), "This modpack version isn't a Modrinth pack file."},
      {version("sub"), "The pack file is outside the Modrinth CDN."},
      {version("nourl"), "No file URL"},
      {version("noname"), "No filename"},
      {version("nofiles"), "No pack file."},
      {version("nosum"), "Missing checksum"},
      {version("reserved"), "Reserved Windows filename."},
      {version("missing"), "Modrinth doesn't have that (HTTP 404). It may have been removed."},
  };
  // The args are printed with each mismatch, since the rows carry no label.
  for (const Case& c : cases) EXPECT_EQ(text_of(download(c.args)), c.expected) << c.args;
  // Checked after all the rows: not one refusal got as far as making the folder.
  EXPECT_FALSE(fs::exists(data_dir.path() / "cache" / "imports"));
}

TEST_F(ModpackDownloadTest, AFailedDownloadLeavesItsFolderUnderImports) {
  json version = pack_version("r1", "release");
  // Replaces the bytes that pack_version served for this URL. The version still carries the
  // checksum of the published ones, so the download completes and then fails its verification.
  providers.serve_download(version["files"][0]["url"], "not the published bytes");
  add_pack({version});
  EXPECT_EQ(text_of(download({{"id", "pack1"}})), "File verification failed. The corrupt download was discarded.");
  const fs::path imports = data_dir.path() / "cache" / "imports";
  ASSERT_TRUE(fs::is_directory(imports));
  // A default directory_iterator is the end of any listing, so the pair copies the whole folder
  // into the vector.
  const std::vector<fs::directory_entry> folders{fs::directory_iterator(imports), fs::directory_iterator()};
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0].is_directory());
  EXPECT_EQ(folders[0].path().filename().string().size(), 36u);
}

TEST_F(ModpackDownloadTest, CurseforgeIsRefusedBeforeAnyRequest) {
  EXPECT_EQ(text_of(download({{"id", "pack1"}, {"provider", "curseforge"}})),
            "CurseForge modpacks can't be installed by TOLM yet.");
  // No pack was added and none is needed: the provider is refused before the project is looked up.
  EXPECT_TRUE(services.requests().empty());
}

}  // namespace
}  // namespace tolm::content
