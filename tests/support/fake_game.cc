#include "support/fake_game.h"

#include <cstdio>
#include <map>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::testing {
namespace fs = std::filesystem;

namespace {

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ZipEntry class_entry(const fs::path& classes, const std::string& name) {
  return ZipEntry{.name = name, .data = read_file(classes / name), .deflate = true};
}

// The helper library and the Linux natives every fake version runs with.
VersionDocument& add_fake_libraries(VersionDocument& document, const FakeGameJars& jars) {
  return document.library(Library("tolm.fakegame:helper:1.0").jar(jars.helper))
      .library(Library("tolm.fakegame:natives:1.0")
                   .natives("linux", "natives-linux",
                            zip_archive({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
                                         {.name = kFakeGameNative, .data = "native library bytes"}})));
}

}  // namespace

Result<FakeGameJars> build_fake_game(const fs::path& work) {
  const fs::path classes = work / "fake-game-classes";
  fs::create_directories(classes);
  std::string command = "javac --release 8 -nowarn -d " + shell_quoted(classes.string());
  for (const auto& entry : fs::recursive_directory_iterator(TOLM_FAKE_GAME_SOURCES)) {
    if (entry.path().extension() == ".java") command += " " + shell_quoted(entry.path().string());
  }
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return fail("javac could not be started");
  std::string output;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (::pclose(pipe) != 0) return fail("javac failed: " + output);
  const ZipEntry manifest{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"};
  return FakeGameJars{
      .client = zip_archive({manifest, class_entry(classes, "tolm/fakegame/Main.class"),
                             class_entry(classes, "tolm/fakegame/Window.class"),
                             class_entry(classes, "tolm/fakegame/Window$1.class")}),
      .helper = zip_archive({manifest, class_entry(classes, "tolm/fakegame/lib/Helper.class")}),
      .fabric_loader = zip_archive(
          {manifest,
           {.name = "fabric.mod.json", .data = R"({"schemaVersion":1,"id":"fabricloader","version":"1.0"})"},
           class_entry(classes, "net/fabricmc/loader/impl/launch/knot/KnotClient.class")}),
  };
}

VersionDocument fake_game_version(const std::string& id, const FakeGameJars& jars, size_t asset_objects,
                                  unsigned java) {
  std::map<std::string, std::string> objects;
  for (size_t i = 0; i < asset_objects; ++i) {
    objects["minecraft/sounds/tolm/" + std::to_string(i) + ".ogg"] = "asset object " + std::to_string(i);
  }
  VersionDocument document(id, "release", "2023-12-07T12:56:20+00:00");
  document.main_class(kFakeGameMain).java(java);
  add_fake_libraries(document, jars)
      .jvm_argument("-Djava.library.path=${natives_directory}")
      .jvm_argument("-cp")
      .jvm_argument("${classpath}")
      .game_argument("--username")
      .game_argument("${auth_player_name}")
      .game_argument("--version")
      .game_argument("${version_name}")
      .game_argument("--accessToken")
      .game_argument("${auth_access_token}")
      .game_argument("--uuid")
      .game_argument("${auth_uuid}")
      .client(jars.client)
      .asset_index("12", objects)
      .logging("client-1.12.xml", "<Configuration/>");
  return document;
}

const std::map<std::string, std::string>& legacy_asset_objects() {
  static const std::map<std::string, std::string> kObjects = {
      {"lang/en_US.lang", "gui.done=Done\n"},
      {"music/calm1.ogg", "calm music"},
      {"sound/random/click.ogg", "click sound"},
  };
  return kObjects;
}

VersionDocument fake_legacy_game_version(const std::string& id, const std::string& release_time,
                                         const FakeGameJars& jars, LegacyAssets assets) {
  const bool is_virtual = assets == LegacyAssets::kVirtual;
  VersionDocument document(id, "release", release_time);
  document.main_class(kFakeGameMain)
      .set("javaVersion", {{"component", "jre-legacy"}, {"majorVersion", 8}})
      .set("minecraftArguments",
           is_virtual ? "--username ${auth_player_name} --session ${auth_session} --version ${version_name} "
                        "--gameDir ${game_directory} --assetsDir ${game_assets}"
                      : "${auth_player_name} ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets}")
      .set("minimumLauncherVersion", is_virtual ? 13 : 7);
  add_fake_libraries(document, jars)
      .client(jars.client)
      .asset_index(is_virtual ? "legacy" : "pre-1.6", legacy_asset_objects(),
                   is_virtual ? nlohmann::json{{"virtual", true}} : nlohmann::json{{"map_to_resources", true}});
  return document;
}

}  // namespace tolm::testing
