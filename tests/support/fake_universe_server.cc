// tolm-fake-universe: the game's services for the real-window tests, as a process of its own. It
// serves a universe on loopback whose latest release, FAKE_VERSION ("1.20.1-fake"), installs for
// real and runs the fake game with its window, on a managed Java 17 runtime that runs the
// machine's Java; below it the old releases "1.7.2" and "1.5.2" run the fake game (without its
// window) on a managed Java 8 runtime from their two old asset layouts; a second release, HEAVY_VERSION
// ("1.20.1-heavy"), runs the fake game with its window on the same Java 17 runtime, but with a heap under 2 GB it
// runs out of memory at once: it prints the game's java.lang.OutOfMemoryError, writes a crash report into
// crash-reports/ and exits with 1 (a game given 1 GB crashes; given the 3 GB the crash card suggests, it plays). It
// starts a private session bus for the program, with an unlocked keyring, a tray host and a file manager on it. For
// Fabric games it lists Fabric loader 0.14.21 for that version, with its profile and library, whose KnotClient runs the
// fake game too; as Modrinth it serves one mod, "Window Mod" (slug "window-mod"), whose one version 1.0.0 for that
// version and Fabric holds "window-mod.jar", a jar with a fabric.mod.json, on cdn.modrinth.com. Its icon and gallery
// are empty. It runs until its standard input ends.
//
//   tolm-fake-universe
//
// When ready it prints one line of JSON:
//   {"bus":ADDRESS,"cafile":PATH,"connectTo":ENTRY,"version":FAKE_VERSION}
// (ENTRY for the program's --connect-to). Then it reads commands, one a line, and answers each
// with one line of JSON:
//   cut N     after N more of the version's files are served whole, each further request for
//             one gets its headers and then a cut connection: the service stops answering
//   restore   the files are served whole again
//   log       every request for the version's files so far, in order:
//             [{"path":PATH,"served":"whole"|"cut"},...]
//   shown     every URI that the file manager was asked to show (ShowItems) so far, in order:
//             [URI,...]
// An unknown command answers {"error":TEXT}.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lib/file_manager.h"
#include "lib/status_notifier_watcher.h"
#include "support/content_files.h"
#include "support/fake_game.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"
#include "support/game_universe.h"
#include "support/secret_service.h"
#include "support/temp_dir.h"

namespace tolm::testing {
namespace {

using nlohmann::json;

constexpr const char* kFakeVersion = "1.20.1-fake";
constexpr const char* kHeavyVersion = "1.20.1-heavy";
constexpr const char* kHeavyRelease = "2023-11-20T10:00:00+00:00";
// The least heap in MiB the heavy version's game plays with: above the 1 GB a journey gives it and
// below the 3 GB that the crash card then suggests (1 GB and 2 GB more).
constexpr const char* kHeavyHeapNeeded = "2048";
constexpr unsigned kJava = 17;
constexpr const char* kModId = "WinMod00";
constexpr const char* kModFile = "window-mod.jar";

// Whether files are served whole, and the log of the requests for them.
class FileGate {
 public:
  // Serves `bytes` at the https `url`, through the gate.
  void serve(FakeServices& services, const std::string& url, std::string bytes) {
    const std::string rest = url.substr(url.find("://") + 3);
    const std::string host = rest.substr(0, rest.find('/'));
    const std::string path = rest.substr(host.size());
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    services.on(host, path, [this, shared, path](const LoggedRequest& request) {
      if (!admit(path)) {
        Reply cut;
        cut.declared_length = shared->size();
        return cut;
      }
      return file_reply(shared, request);
    });
  }

  void cut_after(int64_t files) {
    std::lock_guard lock(mutex_);
    budget_ = files;
  }
  void restore() {
    std::lock_guard lock(mutex_);
    budget_ = -1;
  }
  json log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  bool admit(const std::string& path) {
    std::lock_guard lock(mutex_);
    const bool whole = budget_ != 0;
    if (budget_ > 0) --budget_;
    log_.push_back({{"path", path}, {"served", whole ? "whole" : "cut"}});
    return whole;
  }

  mutable std::mutex mutex_;
  int64_t budget_ = -1;  // files still served whole; -1: no limit
  json log_ = json::array();
};

// Fabric for the fake version: its game entry, one loader build and that build's profile, whose
// loader jar starts the fake game.
void add_fabric(GameUniverse& universe, const FakeGameJars& jars) {
  universe.game(Loader::kFabric, kFakeVersion);
  const VersionDocument profile = loader_profile(
      std::string("fabric-loader-") + kFabricLoaderVersion + "-" + kFakeVersion, kFakeVersion, kFakeKnotClient,
      {Library(std::string("net.fabricmc:fabric-loader:") + kFabricLoaderVersion)
           .maven(kFabricMavenBase, jars.fabric_loader)});
  universe.loader(Loader::kFabric, kFakeVersion, kFabricLoaderVersion, &profile);
}

// The one Modrinth mod, without images, and its jar on the CDN.
void add_window_mod(FakeProviders& providers) {
  ModrinthProject mod = modrinth_project(kModId, "window-mod", "Window Mod");
  for (json* object : {&mod.project, &mod.hit}) (*object)["icon_url"] = nullptr;
  mod.project["gallery"] = json::array();
  mod.project["game_versions"] = {kFakeVersion};
  mod.hit["gallery"] = json::array();
  mod.hit["featured_gallery"] = nullptr;
  mod.hit["versions"] = {kFakeVersion};
  mod.hit["latest_version"] = kFakeVersion;
  const std::string jar = fabric_mod_jar("window-mod");
  const std::string url =
      std::string("https://cdn.modrinth.com/data/") + kModId + "/versions/v-" + kModId + "/" + kModFile;
  json version = modrinth_version(std::string("v-") + kModId, kModId, "1.0.0", {kFakeVersion}, {"fabric"});
  version["files"] = {modrinth_file(url, kModFile, jar)};
  mod.versions = {version};
  providers.serve_download(url, jar);
  providers.add(std::move(mod));
}

int run() {
  TempDir work;
  const Result<FakeGameJars> jars = build_fake_game(work.path());
  if (!jars.ok()) {
    std::cerr << "tolm-fake-universe: the fake game did not build: " << jars.error() << '\n';
    return 1;
  }
  PrivateSecretService keyring;
  if (!keyring.ready()) {
    std::cerr << "tolm-fake-universe: the private bus and keyring did not start\n";
    return 1;
  }
  const StatusNotifierWatcher tray;
  if (!tray.owned()) {
    std::cerr << "tolm-fake-universe: the tray host did not start on the private bus\n";
    return 1;
  }
  const FileManager file_manager;
  if (!file_manager.owned()) {
    std::cerr << "tolm-fake-universe: the file manager did not start on the private bus\n";
    return 1;
  }
  FakeServices services;
  GameUniverse universe(services);
  VersionDocument version = fake_game_version(kFakeVersion, *jars, 3, kJava);
  version.jvm_argument("-Dtolm.window=true");
  universe.add(version);
  VersionDocument heavy = fake_game_version(kHeavyVersion, *jars, 3, kJava);
  heavy.set("releaseTime", kHeavyRelease).set("time", kHeavyRelease);
  heavy.jvm_argument("-Dtolm.window=true").jvm_argument(std::string("-Dtolm.heapNeeded=") + kHeavyHeapNeeded);
  universe.add(heavy);
  const std::string archive = standard_runtime_archive(kJava);
  const std::string link = standard_runtime_link(kJava);
  universe.runtime(kJava, "jre", adoptium_release(link, archive), &archive);
  universe.add(fake_legacy_game_version("1.7.2", "2013-10-25T13:00:00+00:00", *jars, LegacyAssets::kVirtual))
      .add(fake_legacy_game_version("1.5.2", "2013-04-25T15:45:00+00:00", *jars, LegacyAssets::kResources));
  const std::string legacy_archive = standard_runtime_archive(8);
  universe.runtime(8, "jre", adoptium_release(standard_runtime_link(8), legacy_archive), &legacy_archive);
  universe.latest(kFakeVersion, kFakeVersion);
  add_fabric(universe, *jars);
  FakeProviders providers(services);
  add_window_mod(providers);
  // The later routes win: the version's files and the runtime go through the gate.
  FileGate gate;
  for (const ServedFile& file : version.files()) gate.serve(services, file.url, file.bytes);
  gate.serve(services, link, archive);

  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::cout << json{{"bus", bus != nullptr ? bus : ""},
                    {"cafile", services.ca_file().string()},
                    {"connectTo", "::127.0.0.1:" + std::to_string(services.port())},
                    {"version", kFakeVersion}}
                   .dump()
            << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "cut") {
      int64_t files = 0;
      words >> files;
      gate.cut_after(files);
      std::cout << json{{"ok", true}}.dump() << std::endl;
    } else if (command == "restore") {
      gate.restore();
      std::cout << json{{"ok", true}}.dump() << std::endl;
    } else if (command == "log") {
      std::cout << gate.log().dump() << std::endl;
    } else if (command == "shown") {
      std::cout << json(file_manager.shown()).dump() << std::endl;
    } else {
      std::cout << json{{"error", "Unknown command " + command + "."}}.dump() << std::endl;
    }
  }
  return 0;
}

}  // namespace
}  // namespace tolm::testing

int main() { return tolm::testing::run(); }
