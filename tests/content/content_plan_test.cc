// Content plans against the fake providers: which files a request takes and in what order, what
// each identifier costs in requests, what is left out as installed or already met, the notes,
// Iris for shader packs, CurseForge's own rules, and every failure of the chosen project.
#include "content/content_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/dependency_resolution.h"
#include "content/provider_fixture.h"
#include "model/library.h"
#include "support/digests.h"
#include "support/temp_dir.h"

namespace tolm::content {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kCurseforgeApi;
using testing::kModrinthApi;
using testing::modrinth_dependency;
using testing::write_file;

// A Modrinth project with one 1.0.0 version for 1.20.1 with `loaders`, declaring `dependencies`.
testing::ModrinthProject project(const std::string& id, const std::string& slug, const std::string& title,
                                 const std::vector<json>& dependencies = {}, const std::string& type = "mod",
                                 const std::vector<std::string>& loaders = {"fabric"}) {
  // Replaces the fixture's versions with one whose id is "v-<id>". Tests that need a flaw edit
  // versions[0] before handing the project to the providers.
  testing::ModrinthProject made = testing::modrinth_project(id, slug, title, type);
  json version = testing::modrinth_version("v-" + id, id, "1.0.0", {"1.20.1"}, loaders);
  version["dependencies"] = json(dependencies);
  made.versions = {std::move(version)};
  return made;
}

json required(const std::string& id) { return modrinth_dependency(id, "required"); }

// The size of the file of modrinth_version "v-<id>".
uint64_t file_size(const std::string& project_id) { return std::string("jar of v-" + project_id).size(); }

// The PlanEntry of the file of project(id, ..., title).
json entry(const std::string& id, const std::string& title, bool dependency, bool present = false) {
  // The name and size have to agree with what the fixture serves. For "Root0000" the body is "jar
  // of v-Root0000", so the size is 17 bytes.
  const std::string file = id + "-1.0.0.jar";
  return {{"dependency", dependency}, {"destination", "mods/" + file}, {"file", file},   {"kind", "mod"},
          {"present", present},       {"size", file_size(id)},         {"title", title}, {"version", "1.0.0"}};
}

// Plans read the Fabric game's folder on disk, so a test sets up what is installed by writing to
// `folder` before it calls plan(). Requests are logged over the whole test: a count after a second
// plan includes those of the first.
class PlanTest : public ProviderTest {
 protected:
  PlanTest() {
    folder = model::game_folder(*core, kFabricGame).value();
    fs::create_directories(folder);
  }

  Result<json> plan(json args) {
    // Fills in the Fabric game only when the key is absent, so a test can name another game.
    if (!args.contains("gameId")) args["gameId"] = kFabricGame;
    return content_install_plan(content, *core, args);
  }

  // How many requests the provider's API was sent for a path.
  size_t asked(const char* host, const std::string& path) const { return providers.requests(host, path).size(); }
  size_t asked_modrinth(const std::string& path) const { return asked(kModrinthApi, path); }

  // Records a Modrinth project in the game's manifest under mods/<file> and puts the file there.
  void install(const std::string& project_id, const std::string& file, const fs::path& game_folder) {
    // Reads, extends and writes the manifest, so several calls in one test add up. The file is
    // written too, because an entry without its file does not count as installed.
    json manifest = read_content_manifest(game_folder);
    manifest["items"]["mods/" + file] = {{"provider", "modrinth"}, {"project", project_id}, {"title", project_id}};
    write_file(game_folder / kManifestFile, manifest.dump());
    write_file(game_folder / "mods" / file, "installed");
  }
  void install(const std::string& project_id, const std::string& file) { install(project_id, file, folder); }

  fs::path folder;
};

// One graph holds the rules of following dependencies: a chain seven deep, a project asked by
// slug and required back by its id, a project required twice, one installed, one optional and
// one declared incompatible with an installed project.
TEST_F(PlanTest, DependenciesAreFollowedOncePerProjectDepthFirstToDepthSix) {
  // The root is asked by its slug while its dependencies are named by id. The optional one is to
  // be ignored, the incompatible one only compared with what is installed, and the installed one
  // skipped.
  providers.add(project("Root0000", "root-mod", "Root",
                        {required("Chain001"), required("Shared00"), modrinth_dependency("Option00", "optional"),
                         modrinth_dependency("Clash000", "incompatible"), required("Install0")}));
  // Requiring the root back makes a cycle. The shared project comes after Chain002 here, so going
  // depth first reaches the whole chain before it, although the root names it second.
  providers.add(
      project("Chain001", "chain-1", "Chain 1", {required("Root0000"), required("Chain002"), required("Shared00")}));
  // Each link requires the next, and Chain007 requires a Chain008 that the providers do not have.
  // Going too deep would therefore show up as an extra file or a note.
  for (int depth = 2; depth <= 7; ++depth) {
    const std::string id = "Chain00" + std::to_string(depth);
    providers.add(project(id, "chain-" + std::to_string(depth), "Chain " + std::to_string(depth),
                          {required("Chain00" + std::to_string(depth + 1))}));
  }
  for (const char* id : {"Shared00", "Option00", "Clash000", "Install0"}) providers.add(project(id, id, id));
  // Both are recorded and present: one satisfies a requirement silently, the other sets off the
  // incompatibility note.
  install("Install0", "install.jar");
  install("Clash000", "clash.jar");

  const Result<json> reply = plan({{"id", "root-mod"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  // Builds the expected order: the root, the chain down to depth six, then the shared project. All
  // ids have eight characters, so the eight files of 17 bytes make a total of 136.
  json files = json::array({entry("Root0000", "Root", false)});
  uint64_t total = file_size("Root0000");
  for (int depth = 1; depth <= 6; ++depth) {
    const std::string id = "Chain00" + std::to_string(depth);
    files.push_back(entry(id, "Chain " + std::to_string(depth), true));
    total += file_size(id);
  }
  files.push_back(entry("Shared00", "Shared00", true));
  total += file_size("Shared00");
  EXPECT_EQ(*reply, json({{"files", files},
                          {"notes", {"Root is marked incompatible with a mod already in this game."}},
                          {"total", total}}));

  EXPECT_EQ(asked_modrinth("/v2/project/root-mod"), 1u);
  EXPECT_EQ(asked_modrinth("/v2/project/Root0000"), 0u) << "required back by its id: known already";
  // Once the reply to the slug has given the id, versions are asked for under the id, and once,
  // despite the cycle.
  EXPECT_EQ(asked_modrinth("/v2/project/Root0000/version"), 1u);
  for (int depth = 1; depth <= 6; ++depth) {
    const std::string id = "Chain00" + std::to_string(depth);
    EXPECT_EQ(asked_modrinth("/v2/project/" + id), 1u) << id;
    EXPECT_EQ(asked_modrinth("/v2/project/" + id + "/version"), 1u) << id;
  }
  EXPECT_EQ(asked_modrinth("/v2/project/Chain007"), 0u) << "below depth six nothing is fetched";
  EXPECT_EQ(asked_modrinth("/v2/project/Shared00"), 1u) << "required twice, fetched once";
  // The project itself is still fetched; being installed saves the version request that follows.
  EXPECT_EQ(asked_modrinth("/v2/project/Install0"), 1u);
  EXPECT_EQ(asked_modrinth("/v2/project/Install0/version"), 0u) << "installed: no version is looked for";
  EXPECT_EQ(asked_modrinth("/v2/project/Option00"), 0u);
  EXPECT_EQ(asked_modrinth("/v2/project/Clash000"), 0u);

  // The manifest entry stays behind. The note has to go all the same, because a conflict counts
  // only while the file is there.
  fs::remove(folder / "mods" / "clash.jar");
  const Result<json> again = plan({{"id", "root-mod"}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->at("notes"), json::array()) << "the incompatible project's file is gone";
  EXPECT_EQ(again->at("files"), files);
}

TEST_F(PlanTest, TheChosenProjectInstalledFailsUntilItsFileIsGone) {
  providers.add(project("Root0000", "root-mod", "Root"));
  install("Root0000", "root.jar");
  // The manifest holds the id, so asking by slug shows that the project is resolved before it is
  // compared with the installed ones.
  EXPECT_EQ(text_of(plan({{"id", "root-mod"}})), "Root is already in this game.");
  fs::rename(folder / "mods" / "root.jar", folder / "mods" / "root.jar.disabled");
  EXPECT_EQ(text_of(plan({{"id", "Root0000"}})), "Root is already in this game.") << "disabled is still installed";
  fs::remove(folder / "mods" / "root.jar.disabled");
  // The entry is still in the manifest without its file, and that does not block installing the
  // project again.
  EXPECT_EQ(text_of(plan({{"id", "root-mod"}})), json({{"files", json::array({entry("Root0000", "Root", false)})},
                                                       {"notes", json::array()},
                                                       {"total", file_size("Root0000")}})
                                                     .dump());
}

TEST_F(PlanTest, TheVersionIsTheChosenOneWhenItFitsElseTheFirstRelease) {
  // The beta stands first in the list, ahead of two fitting releases. The last two versions each
  // miss the game in one respect, the Minecraft version or the loader.
  testing::ModrinthProject choice = testing::modrinth_project("Choice00", "choice", "Choice");
  json beta = testing::modrinth_version("beta0001", "Choice00", "2.0-beta", {"1.20.1"}, {"fabric"});
  beta["version_type"] = "beta";
  choice.versions = {beta, testing::modrinth_version("release1", "Choice00", "1.9", {"1.20.1"}, {"fabric"}),
                     testing::modrinth_version("release0", "Choice00", "1.8", {"1.20.1"}, {"fabric"}),
                     testing::modrinth_version("old00001", "Choice00", "1.0", {"1.19.2"}, {"fabric"}),
                     testing::modrinth_version("forge001", "Choice00", "1.9-forge", {"1.20.1"}, {"forge"})};
  providers.add(std::move(choice));
  testing::ModrinthProject betas = testing::modrinth_project("Betas000", "betas", "Betas");
  // A project without any release. The version number repeats the id, and betaaaa2 is listed
  // first, so the result shows that list order decides and not the sorting of names.
  for (const char* id : {"betaaaa2", "betaaaa1"}) {
    json version = testing::modrinth_version(id, "Betas000", id, {"1.20.1"}, {"fabric"});
    version["version_type"] = "beta";
    betas.versions.push_back(std::move(version));
  }
  providers.add(std::move(betas));

  // The last column tells the two paths apart. A chosen version that is accepted needs no list;
  // without a choice, or when the chosen one does not fit, the list is asked for once.
  const struct {
    const char* label;
    json args;
    const char* version;
    size_t lists;  // version-list requests it costs
  } cases[] = {
      {"nothing chosen: the first release", {{"id", "Choice00"}}, "1.9", 1},
      {"a chosen beta that fits", {{"id", "Choice00"}, {"versionId", "beta0001"}}, "2.0-beta", 0},
      {"a chosen older release that fits", {{"id", "Choice00"}, {"versionId", "release0"}}, "1.8", 0},
      {"another game version: silently the first release", {{"id", "Choice00"}, {"versionId", "old00001"}}, "1.9", 1},
      {"another loader: silently the first release", {{"id", "Choice00"}, {"versionId", "forge001"}}, "1.9", 1},
      {"a version of another project is not compared", {{"id", "Choice00"}, {"versionId", "betaaaa1"}}, "betaaaa1", 0},
      {"no release: the first version", {{"id", "Betas000"}}, "betaaaa2", 1},
  };
  for (const auto& c : cases) {
    // The request log grows from case to case, so the cost is a difference. Both projects are
    // added together because the cases plan one or the other.
    const size_t lists =
        asked_modrinth("/v2/project/Choice00/version") + asked_modrinth("/v2/project/Betas000/version");
    const Result<json> reply = plan(c.args);
    ASSERT_TRUE(reply.ok()) << c.label << ": " << reply.error();
    EXPECT_EQ(reply->at("files").at(0).at("version"), c.version) << c.label;
    // Falling back from a version that does not fit is silent: the reply differs from the choice
    // without a note.
    EXPECT_EQ(reply->at("notes"), json::array()) << c.label;
    EXPECT_EQ(asked_modrinth("/v2/project/Choice00/version") + asked_modrinth("/v2/project/Betas000/version"),
              lists + c.lists)
        << c.label;
  }
}

TEST_F(PlanTest, AFailingDependencyBecomesANoteOfTheProjectThatNeedsIt) {
  // The project and its version are otherwise sound, so the file's address is the one thing that
  // can fail it.
  testing::ModrinthProject elsewhere = project("Elsewher", "elsewhere", "Elsewhere");
  elsewhere.versions[0]["files"][0]["url"] = "https://files.example.com/elsewhere.jar";
  providers.add(std::move(elsewhere));
  testing::ModrinthProject old = project("Old00000", "old", "Old");
  old.versions[0]["game_versions"] = {"1.19.2"};
  providers.add(std::move(old));
  // Six requirements lead to five notes. Shared00 first fails on its malformed version id; the
  // plain requirement after it is then skipped, although on its own it would succeed.
  providers.add(project("Root0000", "root-mod", "Root",
                        {required("Elsewher"), required("Old00000"), required("Missing0"), required("bad.id"),
                         modrinth_dependency("Shared00", "required", "bad version"), required("Shared00")}));
  providers.add(project("Shared00", "shared", "Shared"));

  // The plan still succeeds with the root alone. The notes follow the order of the requirements
  // and carry the same messages that would end the plan if the chosen project failed.
  EXPECT_EQ(text_of(plan({{"id", "root-mod"}})),
            json({{"files", json::array({entry("Root0000", "Root", false)})},
                  {"notes",
                   {"Root needs another mod that couldn't be added: Elsewhere's file is outside the Modrinth CDN.",
                    "Root needs another mod that couldn't be added: Old has no version for Minecraft 1.20.1 with "
                    "Fabric.",
                    "Root needs another mod that couldn't be added: Modrinth doesn't have that (HTTP 404). It may have "
                    "been removed.",
                    "Root needs another mod that couldn't be added: Invalid project ID.",
                    "Root needs another mod that couldn't be added: Invalid project ID."}},
                  {"total", file_size("Root0000")}})
                .dump())
      << "a project that failed once is not tried again";
}

TEST_F(PlanTest, PresentTellsWhetherTheNameIsInTheFolderWithoutLookingOutside) {
  providers.add(project("Root0000", "root-mod", "Root"));
  // No manifest entry goes with this file, so the project is not refused as installed. The plan
  // merely marks the name as taken.
  write_file(folder / "mods" / "Root0000-1.0.0.jar", "copied in by hand");
  const Result<json> reply = plan({{"id", "root-mod"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->at("files"), json::array({entry("Root0000", "Root", false, true)}));
  EXPECT_EQ(reply->at("total"), file_size("Root0000")) << "present files count in the total";

  // The existing files are really created, so a false answer for a climbing or two-part name comes
  // from the name itself. For example, mods/../../x leads to the very file written at ../x. The
  // folder case writes a file inside, which makes folder.jar a directory.
  const struct {
    const char* label;
    const char* file_name;
    fs::path existing;  // under the game folder
    bool present;
  } cases[] = {
      {"a plain name", "plain.jar", "mods/plain.jar", true},
      {"its disabled twin", "twin.jar", "mods/twin.jar.disabled", true},
      {"a folder of the name", "folder.jar", "mods/folder.jar/inside", false},
      {"a name that climbs out", "../../x", "../x", false},
      {"a name of two components", "a/x.jar", "mods/a/x.jar", false},
      {"a rooted name", "/etc/hostname", "", false},
  };
  for (const auto& c : cases) {
    // The rooted case has nothing to create. The files of earlier cases stay in place, which does
    // no harm because the names differ.
    if (!c.existing.empty()) write_file(folder / c.existing, "there");
    PlannedFile file;
    file.title = "T";
    file.kind = "mod";
    file.file_name = c.file_name;
    EXPECT_EQ(plan_entry(file, folder).at("present"), c.present) << c.label;
    // The destination is plain text joined from folder and name, even for a name that cannot be
    // placed. It is for display; planned_file_name below does the refusing.
    EXPECT_EQ(plan_entry(file, folder).at("destination"), std::string("mods/") + c.file_name) << c.label;
  }
  PlannedFile pack;
  pack.kind = "modpack";
  pack.file_name = "pack.mrpack";
  EXPECT_EQ(plan_entry(pack, folder).at("destination"), "mods/pack.mrpack") << "a kind without a folder";

  PlannedFile unsafe;
  unsafe.title = "Sneaky";
  // The message depends on where the name is stopped: one with two ordinary parts is refused with
  // the project's title, while a climbing or an empty one fails the general path check first.
  for (const auto& [name, message] :
       std::vector<std::pair<std::string, std::string>>{{"a/x.jar", "Sneaky has an unsafe file name."},
                                                        {"../x.jar", "Unsafe archive path."},
                                                        {"", "Unsafe file path."}}) {
    unsafe.file_name = name;
    const Result<fs::path> checked = planned_file_name(unsafe);
    EXPECT_EQ(checked.ok() ? checked->string() : checked.error(), message) << name;
  }
  unsafe.file_name = "x.jar";
  EXPECT_EQ(planned_file_name(unsafe).value(), fs::path("x.jar"));
}

// The shader pack declares no dependencies, so Iris appearing in a plan is the planner's own rule.
// Iris in turn requires Sodium, which shows that its dependencies are followed too.
class ShaderPlanTest : public PlanTest {
 protected:
  ShaderPlanTest() {
    // The pack's only loader is "iris", which no game here has. It still fits the Fabric game, so
    // a shader's loader is not compared with the game's.
    providers.add(project("Shader00", "shader", "Shader", {}, "shader", {"iris"}));
    providers.add(project(kIrisProjectId, "iris", "Iris", {required("Sodium00")}));
    providers.add(project("Sodium00", "sodium", "Sodium"));
  }

  // Separate from entry() because kind and folder differ. The pack is the chosen project, hence no
  // dependency flag.
  static json shader_entry() {
    return {{"dependency", false},
            {"destination", "shaderpacks/Shader00-1.0.0.jar"},
            {"file", "Shader00-1.0.0.jar"},
            {"kind", "shader"},
            {"present", false},
            {"size", file_size("Shader00")},
            {"title", "Shader"},
            {"version", "1.0.0"}};
  }
};

TEST_F(ShaderPlanTest, AShaderPackBringsIrisUnlessTheGameHasIt) {
  const Result<json> reply = plan({{"id", "Shader00"}, {"kind", "shader"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  // Iris and Sodium are both flagged as dependencies and follow the pack they were brought in for.
  EXPECT_EQ(reply->at("files"),
            json::array({shader_entry(), entry(kIrisProjectId, "Iris", true), entry("Sodium00", "Sodium", true)}));
  EXPECT_EQ(reply->at("total"), file_size("Shader00") + file_size(kIrisProjectId) + file_size("Sodium00"));

  // These files have no manifest entry and are recognised by name alone: it starts with "iris" and
  // ends in ".jar", or ".jar.disabled", in any ASCII case.
  const struct {
    const char* label;
    const char* name;  // in mods
    bool has_iris;
  } cases[] = {
      {"disabled", "Iris-1.7.jar.disabled", true},
      {"any ASCII case", "IRIS-mc1.20.1.JAR", true},
      {"plain", "iris.jar", true},
      {"not a jar", "iris.zip", false},
      {"not at the start", "not-iris.jar", false},
      {"a disabled zip", "iris.zip.disabled", false},
  };
  for (const auto& c : cases) {
    // A folder of its own for each case, so a jar that counts as Iris cannot answer for the next
    // one.
    const fs::path game = data_dir.path() / "games" / c.label;
    fs::create_directories(game);
    // Asked before the mods folder exists, which has to mean "no Iris" and not an error. It also
    // proves that the file written next makes the difference.
    EXPECT_FALSE(ensure_iris(game, read_content_manifest(game))) << c.label << ": nothing yet";
    write_file(game / "mods" / c.name, "jar");
    EXPECT_EQ(ensure_iris(game, read_content_manifest(game)), c.has_iris) << c.label;
  }
  const fs::path recorded = data_dir.path() / "games" / "recorded";
  fs::create_directories(recorded);
  // This name does not start with "iris", so only the recorded project id can give the answer.
  install(kIrisProjectId, "shaders-loader.jar", recorded);
  EXPECT_TRUE(ensure_iris(recorded, read_content_manifest(recorded))) << "recorded in the manifest";

  // A disabled Iris copied in by hand is enough: neither Iris nor its Sodium is added, and no note
  // says so.
  write_file(folder / "mods" / "Iris-1.7.jar.disabled", "jar");
  EXPECT_EQ(text_of(plan({{"id", "Shader00"}, {"kind", "shader"}})),
            json({{"files", json::array({shader_entry()})}, {"notes", json::array()}, {"total", file_size("Shader00")}})
                .dump());
}

TEST_F(ShaderPlanTest, ShadersNeedALoaderAndIrisFailingIsANote) {
  connect_curseforge();
  // This class puts the file into shaderpacks, as the destination below shows. The request names
  // no kind, so it has to come from the mod.
  testing::CurseforgeMod shader = testing::curseforge_mod(5001, "cf-shader", "CF Shader", 6552);
  shader.files = {testing::curseforge_file(6001, 5001, "cf-shader.zip", {"1.20.1"}, "zip")};
  providers.add(std::move(shader));
  // The loader rule belongs to the kind and not to the provider, so both give the same refusal.
  for (const char* provider : {"modrinth", "curseforge"}) {
    EXPECT_EQ(text_of(plan({{"id", provider == std::string("modrinth") ? "Shader00" : "5001"},
                            {"provider", provider},
                            {"gameId", kVanillaGame}})),
              "Shaders need a Fabric or Quilt game with Iris.")
        << provider;
  }

  // The fake Iris and Sodium list only "fabric" as loader, so three files here also show that a
  // Quilt game accepts versions made for Fabric.
  const Result<json> curseforge = plan({{"id", "5001"}, {"provider", "curseforge"}, {"gameId", kQuiltGame}});
  ASSERT_TRUE(curseforge.ok()) << curseforge.error();
  ASSERT_EQ(curseforge->at("files").size(), 3u) << curseforge->dump();
  EXPECT_EQ(curseforge->at("files")[0].at("destination"), "shaderpacks/cf-shader.zip");
  EXPECT_EQ(curseforge->at("files")[1], entry(kIrisProjectId, "Iris", true)) << "Iris comes from Modrinth";

  // An empty version list leaves Iris known but without a fitting version. The pack has to stay in
  // the plan, and Sodium, which only Iris requires, drops out with it.
  providers.set_body(kModrinthApi, std::string("/v2/project/") + kIrisProjectId + "/version", json::array());
  EXPECT_EQ(text_of(plan({{"id", "Shader00"}})),
            json({{"files", json::array({shader_entry()})},
                  {"notes",
                   {"Shader packs need Iris, which couldn't be added: Iris has no version for Minecraft "
                    "1.20.1 with Fabric."}},
                  {"total", file_size("Shader00")}})
                .dump());
}

TEST_F(PlanTest, CurseforgeFollowsRequiredFilesOnly) {
  connect_curseforge();
  testing::CurseforgeMod root = testing::curseforge_mod(100, "root", "CF Root");
  // Of these six, only 200 is followed. 300, 400 and 500 have other relation types, 600 gives its
  // type as text instead of a number, and 100 is the root itself, already planned.
  json root_file = testing::curseforge_file(1100, 100, "root.jar", {"1.20.1", "Fabric"}, "root bytes");
  root_file["dependencies"] = {testing::curseforge_dependency(200, 3),  testing::curseforge_dependency(300, 2),
                               testing::curseforge_dependency(400, 5),  testing::curseforge_dependency(500, 1),
                               {{"modId", 600}, {"relationType", "3"}}, testing::curseforge_dependency(100, 3)};
  // The beta has the later date and fits the game just as well, so the release must win by its
  // type.
  json beta = testing::curseforge_file(1101, 100, "root-beta.jar", {"1.20.1", "Fabric"}, "beta bytes");
  beta["releaseType"] = 2;
  beta["fileDate"] = "2025-01-01T00:00:00Z";
  json other_game = testing::curseforge_file(1102, 100, "root-old.jar", {"1.18.2", "Forge"}, "old bytes");
  root.files = {root_file, beta, other_game};
  providers.add(std::move(root));
  testing::CurseforgeMod pack = testing::curseforge_mod(200, "pack", "CF Pack", 12);
  // A resource pack's file names no loader, and still fits because none is asked of it.
  pack.files = {testing::curseforge_file(1200, 200, "pack.zip", {"1.20.1"}, "pack bytes")};
  providers.add(std::move(pack));
  // All four have a file that fits the game, so following any of them by mistake would add a file
  // instead of failing unnoticed.
  for (int64_t id : {300, 400, 500, 600}) {
    testing::CurseforgeMod other = testing::curseforge_mod(id, "m" + std::to_string(id), "M" + std::to_string(id));
    other.files = {testing::curseforge_file(id * 10, id, "m.jar", {"1.20.1", "Fabric"}, "m")};
    providers.add(std::move(other));
  }

  const Result<json> reply = plan({{"id", "100"}, {"provider", "curseforge"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The two bodies have 10 bytes each, hence the total of 20. A CurseForge file has no version
  // number of its own here, so its name stands in as the version.
  EXPECT_EQ(*reply, json::parse(R"({"files": [
      {"dependency": false, "destination": "mods/root.jar", "file": "root.jar", "kind": "mod", "present": false,
       "size": 10, "title": "CF Root", "version": "root.jar"},
      {"dependency": true, "destination": "resourcepacks/pack.zip", "file": "pack.zip", "kind": "resourcepack",
       "present": false, "size": 10, "title": "CF Pack", "version": "pack.zip"}],
    "notes": [], "total": 20})"))
      << "the release, newer beta passed over; the pack's kind by its class";
  EXPECT_EQ(asked(kCurseforgeApi, "/v1/mods/100"), 1u);
  EXPECT_EQ(asked(kCurseforgeApi, "/v1/mods/200"), 1u);
  for (const char* ignored : {"/v1/mods/300", "/v1/mods/400", "/v1/mods/500", "/v1/mods/600"}) {
    EXPECT_EQ(asked(kCurseforgeApi, ignored), 0u) << ignored;
  }
  // The query holds the Minecraft version but no loader, because the dependency is a resource
  // pack.
  EXPECT_EQ(providers.requests(kCurseforgeApi, "/v1/mods/200/files").at(0).query, "gameVersion=1.20.1&pageSize=50")
      << "the list is asked for the kind of the class";

  // File 1102 is for 1.18.2 and Forge. On Modrinth such a choice would fall back to a fitting
  // release; here it is taken as asked.
  const Result<json> chosen = plan({{"id", "100"}, {"provider", "curseforge"}, {"versionId", "1102"}});
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_EQ(chosen->at("files").at(0).at("file"), "root-old.jar") << "a chosen file is not matched to the game";
  EXPECT_EQ(asked(kCurseforgeApi, "/v1/mods/100/files/1102"), 1u);
  // The single list request is the one from the first plan above.
  EXPECT_EQ(asked(kCurseforgeApi, "/v1/mods/100/files"), 1u) << "no list for a chosen file";
}

TEST_F(PlanTest, ThePlannedFileCarriesWhatTheInstallNeeds) {
  connect_curseforge();
  providers.add(project("Root0000", "root-mod", "Root", {required("Dep00000")}));
  providers.add(project("Dep00000", "dep", "Dep"));
  testing::CurseforgeMod mod = testing::curseforge_mod(238222, "jei", "Just Enough Items");
  mod.files = {testing::curseforge_file(4500123, 238222, "jei.jar", {"1.20.1", "Quilt"}, "jei bytes")};
  providers.add(std::move(mod));

  // Calls the resolver directly, because the reply of content_install_plan leaves out the address,
  // the hash and the ids that a download needs.
  const Result<ContentPlan> modrinth =
      resolve_dependencies(content, *core, {{"gameId", kFabricGame}, {"id", "root-mod"}});
  ASSERT_TRUE(modrinth.ok()) << modrinth.error();
  EXPECT_EQ(modrinth->game.id, kFabricGame);
  EXPECT_EQ(modrinth->folder, folder);
  ASSERT_EQ(modrinth->files.size(), 2u);
  const PlannedFile& root = modrinth->files[0];
  // The same body the fixture serves, so hash and size are checked against real content.
  const std::string bytes = "jar of v-Root0000";
  EXPECT_EQ(root.provider, "modrinth");
  EXPECT_EQ(root.project, "Root0000") << "the project's id, not the slug asked";
  EXPECT_EQ(root.version, "v-Root0000");
  EXPECT_EQ(root.version_name, "1.0.0");
  EXPECT_EQ(root.title, "Root");
  EXPECT_EQ(root.icon, "https://cdn.modrinth.com/data/Root0000/icon.png");
  EXPECT_EQ(root.kind, "mod");
  EXPECT_EQ(root.url, "https://cdn.modrinth.com/data/Root0000/versions/v-Root0000/Root0000-1.0.0.jar");
  EXPECT_EQ(root.file_name, "Root0000-1.0.0.jar");
  EXPECT_EQ(root.hash, testing::sha512_hex(bytes));
  EXPECT_EQ(root.hash_algorithm, "sha512");
  EXPECT_EQ(root.size, bytes.size());
  EXPECT_FALSE(root.dependency);
  // The flag separates what the user chose from what came along, and ends up in the manifest entry
  // when the file is placed.
  EXPECT_TRUE(modrinth->files[1].dependency);

  // Asks for a shader on purpose although the mod is none, to show which side decides the kind.
  const Result<ContentPlan> curseforge = resolve_dependencies(
      content, *core, {{"gameId", kQuiltGame}, {"id", "238222"}, {"provider", "curseforge"}, {"kind", "shader"}});
  ASSERT_TRUE(curseforge.ok()) << curseforge.error();
  ASSERT_EQ(curseforge->files.size(), 1u);
  const PlannedFile& jei = curseforge->files[0];
  EXPECT_EQ(jei.provider, "curseforge");
  EXPECT_EQ(jei.project, "238222");
  // CurseForge ids are numbers in its replies but are carried as decimal text, so both providers
  // fill the same fields.
  EXPECT_EQ(jei.version, "4500123");
  EXPECT_EQ(jei.version_name, "jei.jar");
  EXPECT_EQ(jei.icon, "https://media.forgecdn.net/attachments/238222/thumb/logo.png");
  EXPECT_EQ(jei.kind, "mod") << "the class decides, not the kind asked";
  // The file id 4500123 appears in the path split into 4500 and 123.
  EXPECT_EQ(jei.url, "https://edge.forgecdn.net/files/4500/123/jei.jar");
  EXPECT_EQ(jei.hash, testing::sha1_hex("jei bytes"));
  EXPECT_EQ(jei.hash_algorithm, "sha1");
  EXPECT_EQ(jei.size, 9u);
}

// Every failure of the chosen project, in the order the checks run.
TEST_F(PlanTest, TheChosenProjectsFailuresEndThePlan) {
  // Makes a project that would plan without trouble, then lets `edit` spoil its one version before
  // it is added. The id doubles as the slug.
  const auto modrinth_with = [&](const std::string& id, const std::string& title,
                                 const std::function<void(json & version)>& edit, const std::string& type = "mod") {
    testing::ModrinthProject made = project(id, id, title, {}, type);
    edit(made.versions[0]);
    providers.add(std::move(made));
  };
  // The CurseForge counterpart: mod 10 gets file 100, and so on. The class id decides the kind, so
  // a case can change it without touching the file.
  const auto curseforge_with = [&](int64_t id, const std::string& name, const std::function<void(json & file)>& edit,
                                   uint32_t class_id = 6) {
    testing::CurseforgeMod made = testing::curseforge_mod(id, "m" + std::to_string(id), name, class_id);
    made.files = {testing::curseforge_file(id * 10, id, "m.jar", {"1.20.1", "Fabric"}, "m")};
    edit(made.files[0]);
    providers.add(std::move(made));
  };
  const auto nothing = [](json&) {};
  modrinth_with("Good0000", "Good", nothing);
  modrinth_with("Shader00", "Shader", nothing, "shader");
  modrinth_with("Pack0000", "Pack", nothing, "modpack");
  modrinth_with("Old00000", "Old", [](json& v) { v["game_versions"] = {"1.19.2"}; });
  modrinth_with("Empty000", "Empty", [](json& v) { v["files"] = json::array(); });
  modrinth_with("NoUrl000", "No Url", [](json& v) { v["files"][0].erase("url"); });
  // The address begins with the CDN's host name but goes on to name another host, so the whole
  // host has to match and not just its beginning.
  modrinth_with("OffCdn00", "Off CDN", [](json& v) { v["files"][0]["url"] = "https://cdn.modrinth.com.example/x"; });
  // A null name has to be treated like a missing one; the CurseForge case below removes the member
  // instead.
  modrinth_with("NoName00", "No Name", [](json& v) { v["files"][0]["filename"] = nullptr; });
  modrinth_with("NoHash00", "No Hash", [](json& v) { v["files"][0]["hashes"].erase("sha512"); });
  modrinth_with("Install0", "Installed", nothing);
  install("Install0", "installed.jar");
  curseforge_with(10, "CF Good", [](json&) {});
  curseforge_with(
      11, "CF Pack", [](json&) {}, 4471);
  curseforge_with(12, "CF Forge", [](json& f) { f["gameVersions"] = {"1.20.1", "Forge"}; });
  curseforge_with(13, "CF Blocked", [](json& f) { f["downloadUrl"] = nullptr; });
  curseforge_with(14, "CF Elsewhere", [](json& f) { f["downloadUrl"] = "https://files.example.com/m.jar"; });
  // Leaves a checksum entry with algo 2 only, which must not be taken for the SHA-1 that is
  // needed.
  curseforge_with(15, "CF No Sha1", [](json& f) { f["hashes"] = {{{"value", "ab"}, {"algo", 2}}}; });
  curseforge_with(16, "CF No Name", [](json& f) { f.erase("fileName"); });

  // `sends` is false where the refusal has to come before any request, and `connected` is false
  // where no CurseForge key is stored. Some cases break two rules at once to pin the order: a bad
  // or deleted game is reported before the unknown provider, and the provider before the malformed
  // id.
  const struct {
    const char* label;
    json args;
    const char* message;
    bool sends = true;
    bool connected = true;
    FailureKind kind = FailureKind::kOther;
  } cases[] = {
      {"no gameId", {{"gameId", nullptr}, {"id", "Good0000"}}, "Choose a game first.", false},
      {"a gameId that is no text", {{"gameId", 7}, {"id", "Good0000"}}, "Choose a game first.", false},
      {"a game id that is no UUID", {{"gameId", "nope"}, {"provider", "elsewhere"}}, "Invalid game ID.", false},
      {"a deleted game", {{"gameId", kDeletedGame}, {"provider", "elsewhere"}}, "Game no longer exists.", false},
      {"provider, before the identifier", {{"provider", "elsewhere"}, {"id", "a.b"}}, "Unknown content source.", false},
      {"no id", json::object(), "Invalid project ID.", false},
      {"a project id", {{"id", "a.b"}}, "Invalid project ID.", false},
      {"a curseforge id", {{"id", "1 2"}, {"provider", "curseforge"}}, "Invalid project ID.", false},
      {"a version id", {{"id", "Good0000"}, {"versionId", "../v"}}, "Invalid project ID."},
      {"a file id", {{"id", "10"}, {"provider", "curseforge"}, {"versionId", "1/2"}}, "Invalid project ID."},
      {"modrinth refused", {{"id", "Missing0"}}, "Modrinth doesn't have that (HTTP 404). It may have been removed."},
      {"curseforge without a key", {{"id", "10"}, {"provider", "curseforge"}}, kNotConnected, false, false},
      {"curseforge refused",
       {{"id", "99"}, {"provider", "curseforge"}},
       "CurseForge doesn't have that (HTTP 404). It may have been removed."},
      {"a curseforge modpack",
       {{"id", "11"}, {"provider", "curseforge"}},
       "CurseForge modpacks can't be installed by TOLM yet."},
      {"installed",
       {{"id", "Install0"}},
       "Installed is already in this game.",
       true,
       true,
       FailureKind::kAlreadyPresent},
      {"a shader in a vanilla game",
       {{"id", "Shader00"}, {"gameId", kVanillaGame}},
       "Shaders need a Fabric or Quilt game with Iris."},
      {"a mod in a vanilla game",
       {{"id", "Good0000"}, {"gameId", kVanillaGame}},
       "Mods need a Fabric or Quilt game. Create one, or pick it above."},
      {"a curseforge mod in a vanilla game",
       {{"id", "10"}, {"provider", "curseforge"}, {"gameId", kVanillaGame}},
       "Mods need a Fabric or Quilt game. Create one, or pick it above."},
      {"a modrinth project type without a folder", {{"id", "Pack0000"}}, "Choose mods, resource packs or shaders."},
      {"no fitting modrinth version",
       {{"id", "Old00000"}, {"gameId", kQuiltGame}},
       "Old has no version for Minecraft 1.20.1 with Quilt.",
       true,
       true,
       FailureKind::kNoFittingVersion},
      {"no fitting curseforge file",
       {{"id", "12"}, {"provider", "curseforge"}},
       "CF Forge has no file for Minecraft 1.20.1 with Fabric.",
       true,
       true,
       FailureKind::kNoFittingVersion},
      {"a version without files", {{"id", "Empty000"}}, "Empty has no downloadable file."},
      {"a file without url", {{"id", "NoUrl000"}}, "No file URL"},
      {"outside the modrinth cdn", {{"id", "OffCdn00"}}, "Off CDN's file is outside the Modrinth CDN."},
      {"no download url",
       {{"id", "13"}, {"provider", "curseforge"}},
       "CF Blocked's author only allows downloads from the CurseForge website."},
      {"outside the curseforge cdn",
       {{"id", "14"}, {"provider", "curseforge"}},
       "CF Elsewhere's file is outside the CurseForge CDN."},
      {"no sha-1", {{"id", "15"}, {"provider", "curseforge"}}, "CF No Sha1 has no checksum on CurseForge."},
      {"a modrinth file without a name", {{"id", "NoName00"}}, "No filename"},
      {"a curseforge file without a name", {{"id", "16"}, {"provider", "curseforge"}}, "No filename"},
      {"no sha-512", {{"id", "NoHash00"}}, "Missing checksum"},
  };
  for (const auto& c : cases) {
    // The key is stored or removed anew for each case, because the store keeps its state from one
    // case to the next.
    if (c.connected) {
      connect_curseforge();
    } else {
      store.remove(accounts::curseforge_key_entry());
    }
    json args = c.args;
    if (!args.contains("gameId")) args["gameId"] = kFabricGame;
    // In the table a null gameId means "leave it out"; a case without the key gets the Fabric
    // game. The plan() helper would fill in the missing key, so the function is called directly.
    if (args["gameId"].is_null()) args.erase("gameId");
    const size_t sent = services.requests().size();
    const Result<json> reply = content_install_plan(content, *core, args);
    EXPECT_EQ(text_of(reply), c.message) << c.label;
    // The page tells an installed project and one with nothing that fits by the kind alone.
    EXPECT_EQ(reply.ok() ? FailureKind::kOther : reply.kind(), c.kind) << c.label;
    if (!c.sends) {
      // Compares the log of all services, so a request to either provider would show.
      EXPECT_EQ(services.requests().size(), sent) << c.label << ": nothing sent";
    }
  }
  // The unspoiled projects still plan, one per provider, so the refusals above come from each
  // case's own change and not from the shared setup.
  connect_curseforge();
  EXPECT_TRUE(plan({{"id", "Good0000"}}).ok());
  EXPECT_TRUE(plan({{"id", "10"}, {"provider", "curseforge"}}).ok());
}

}  // namespace
}  // namespace tolm::content
