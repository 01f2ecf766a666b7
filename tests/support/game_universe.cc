#include "support/game_universe.h"

#include <algorithm>
#include <utility>

#include "support/digests.h"
#include "support/tar_writer.h"

namespace tolm::testing {
namespace {
using nlohmann::json;

constexpr const char* kPackagesPath = "/v1/packages/";

// "https://host/path" split into host and path.
std::pair<std::string, std::string> host_and_path(const std::string& url) {
  const size_t host_start = url.find("://") + 3;
  const size_t path_start = url.find('/', host_start);
  return {url.substr(host_start, path_start - host_start), url.substr(path_start)};
}

Reply json_reply(const json& value) {
  Reply reply = Reply::text(200, value.dump());
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

const char* host_of(Loader loader) { return loader == Loader::kFabric ? kFabricMetaHost : kQuiltMetaHost; }
const char* loaders_path_of(Loader loader) {
  return loader == Loader::kFabric ? kFabricLoadersPath : kQuiltLoadersPath;
}

// A loader list element as the services publish it.
json loader_entry(Loader loader, const std::string& game_version, const std::string& version) {
  if (loader == Loader::kFabric) {
    return json{{"loader",
                 {{"separator", "."},
                  {"build", 0},
                  {"maven", "net.fabricmc:fabric-loader:" + version},
                  {"version", version},
                  {"stable", true}}},
                {"intermediary",
                 {{"maven", "net.fabricmc:intermediary:" + game_version}, {"version", game_version}, {"stable", true}}},
                {"launcherMeta",
                 {{"version", 1}, {"mainClass", {{"client", "net.fabricmc.loader.impl.launch.knot.KnotClient"}}}}}};
  }
  return json{
      {"loader",
       {{"separator", "."}, {"build", 0}, {"maven", "org.quiltmc:quilt-loader:" + version}, {"version", version}}},
      {"intermediary", {{"maven", "net.fabricmc:intermediary:" + game_version}, {"version", game_version}}},
      {"launcherMeta",
       {{"version", 1}, {"mainClass", {{"client", "org.quiltmc.loader.impl.launch.knot.KnotClient"}}}}}};
}

}  // namespace

struct GameUniverse::State {
  mutable std::mutex mutex;
  json versions = json::array();
  json latest;  // null until set
  std::map<std::string, std::string> document_urls;
  std::map<Loader, json> games{{Loader::kFabric, json::array()}, {Loader::kQuilt, json::array()}};
  std::map<std::pair<Loader, std::string>, json> loaders;     // (loader, game version) -> list
  std::map<std::pair<unsigned, std::string>, json> runtimes;  // (major, image type) -> answer
};

GameUniverse::GameUniverse(FakeServices& services) : services_(services), state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  services_.on(kMojangMetaHost, kManifestPath,
               [state](const LoggedRequest&) { return json_reply(manifest_of(*state)); });
  for (Loader loader : {Loader::kFabric, Loader::kQuilt}) {
    services_.on(host_of(loader), loader == Loader::kFabric ? kFabricGamesPath : kQuiltGamesPath,
                 [state, loader](const LoggedRequest&) {
                   std::lock_guard lock(state->mutex);
                   return json_reply(state->games.at(loader));
                 });
  }
}

GameUniverse& GameUniverse::runtime(unsigned major, const std::string& image, json answer, const std::string* archive) {
  if (archive != nullptr) serve({{answer.at(0).at("binary").at("package").at("link").get<std::string>(), *archive}});
  bool first = false;
  {
    std::lock_guard lock(state_->mutex);
    first = std::none_of(state_->runtimes.begin(), state_->runtimes.end(),
                         [major](const auto& entry) { return entry.first.first == major; });
    state_->runtimes[{major, image}] = std::move(answer);
  }
  if (first) {
    std::shared_ptr<State> state = state_;
    services_.on(kAdoptiumHost, kAdoptiumPath + std::to_string(major) + "/hotspot",
                 [state, major](const LoggedRequest& request) {
                   std::string asked;
                   for (const char* known : {"jre", "jdk"}) {
                     if (request.query.find(std::string("image_type=") + known) != std::string::npos) asked = known;
                   }
                   std::lock_guard lock(state->mutex);
                   const auto found = state->runtimes.find({major, asked});
                   return json_reply(found == state->runtimes.end() ? json::array() : found->second);
                 });
  }
  return *this;
}

GameUniverse& GameUniverse::add(const VersionDocument& document) {
  const std::string text = document.text();
  const std::string sha1 = sha1_hex(text);
  const std::string url =
      std::string("https://") + kMojangMetaHost + kPackagesPath + sha1 + "/" + document.id() + ".json";
  serve({{url, text}});
  serve(document.files());
  const json& value = document.value();
  {
    std::lock_guard lock(state_->mutex);
    state_->document_urls[document.id()] = url;
  }
  return list({{"id", document.id()},
               {"type", value.at("type")},
               {"url", url},
               {"time", value.at("time")},
               {"releaseTime", value.at("releaseTime")},
               {"sha1", sha1},
               {"complianceLevel", 1}});
}

GameUniverse& GameUniverse::list(json entry) {
  std::lock_guard lock(state_->mutex);
  state_->versions.push_back(std::move(entry));
  return *this;
}

GameUniverse& GameUniverse::latest(const std::string& release, const std::string& snapshot) {
  std::lock_guard lock(state_->mutex);
  state_->latest = {{"release", release}, {"snapshot", snapshot}};
  return *this;
}

GameUniverse& GameUniverse::game(Loader loader, const std::string& game_version, bool stable) {
  std::lock_guard lock(state_->mutex);
  state_->games.at(loader).push_back({{"version", game_version}, {"stable", stable}});
  return *this;
}

GameUniverse& GameUniverse::loader(Loader loader, const std::string& game_version, const std::string& loader_version,
                                   const VersionDocument* profile) {
  const std::string list_path = loaders_path_of(loader) + game_version;
  bool first = false;
  {
    std::lock_guard lock(state_->mutex);
    json& list = state_->loaders[{loader, game_version}];
    first = list.is_null();
    if (first) list = json::array();
    list.push_back(loader_entry(loader, game_version, loader_version));
  }
  if (first) {
    std::shared_ptr<State> state = state_;
    services_.on(host_of(loader), list_path, [state, loader, game_version](const LoggedRequest&) {
      std::lock_guard lock(state->mutex);
      return json_reply(state->loaders.at({loader, game_version}));
    });
  }
  if (profile != nullptr) {
    services_.on(host_of(loader), list_path + "/" + loader_version + "/profile/json", {json_reply(profile->value())});
    serve(profile->files());
  }
  return *this;
}

json GameUniverse::manifest_of(const State& state) {
  std::lock_guard lock(state.mutex);
  json manifest{{"versions", state.versions}};
  if (!state.latest.is_null()) manifest["latest"] = state.latest;
  return manifest;
}

json GameUniverse::manifest() const { return manifest_of(*state_); }

std::string GameUniverse::document_url(const std::string& id) const {
  std::lock_guard lock(state_->mutex);
  return state_->document_urls.at(id);
}

void GameUniverse::serve(const std::vector<ServedFile>& files) {
  for (const ServedFile& file : files) {
    const auto [host, path] = host_and_path(file.url);
    services_.serve_file(host, path, std::make_shared<const std::string>(file.bytes));
  }
}

json adoptium_release(const std::string& link, const std::string& archive, bool with_checksum) {
  json package{{"architecture", "x64"}, {"image_type", "jre"},
               {"link", link},          {"name", link.substr(link.rfind('/') + 1)},
               {"os", "linux"},         {"size", archive.size()}};
  if (with_checksum) package["checksum"] = sha256_hex(archive);
  return json::array({{{"binary", {{"image_type", "jre"}, {"os", "linux"}, {"package", package}}},
                       {"release_name", "jdk-tolm-test"},
                       {"vendor", "eclipse"}}});
}

std::string standard_runtime_archive(unsigned major) {
  const std::string top = "jdk-" + std::to_string(major) + "-tolm/";
  return tar_gz_archive({{.name = top, .kind = TarKind::folder, .mode = 0755},
                         {.name = top + "bin/", .kind = TarKind::folder, .mode = 0755},
                         {.name = top + "bin/java", .data = runtime_java_script(), .mode = 0755},
                         {.name = top + "release", .data = "JAVA_VERSION=\"" + std::to_string(major) + "\"\n"}});
}

std::string runtime_java_script() {
  return "#!/bin/sh\n"
         "for java in /usr/lib/jvm/default-java/bin/java /usr/bin/java; do\n"
         "  [ -x \"$java\" ] && exec \"$java\" \"$@\"\n"
         "done\n"
         "echo 'no Java on this machine' >&2\n"
         "exit 127\n";
}

std::string standard_runtime_link(unsigned major) {
  return "https://github.com/adoptium/temurin" + std::to_string(major) +
         "-binaries/releases/download/tolm-test/OpenJDK" + std::to_string(major) + "U-jre_x64_linux_hotspot.tar.gz";
}

void add_standard_universe(GameUniverse& universe) {
  const VersionDocument release = modern_version(kStandardRelease, "release", "2023-06-12T13:25:51+00:00");
  VersionDocument middle(kChainMiddle, "release", "2023-06-13T00:00:00+00:00");
  middle.inherits_from(kStandardRelease)
      .main_class("tolm.test.MiddleMain")
      .library(Library("org.lwjgl:lwjgl:3.3.2").jar("newer lwjgl jar"))
      .game_argument("--middle");
  VersionDocument child(kChainChild, "release", "2023-06-14T00:00:00+00:00");
  child.inherits_from(kChainMiddle)
      .library(Library("tolm.test:child-extra:1.0").jar("child jar"))
      .jvm_argument("-Dchild=1");

  universe.add(modern_version(kStandardSnapshot, "snapshot", "2023-08-01T11:09:08+00:00"))
      .add(child)
      .add(middle)
      .add(release)
      .add(legacy_version("1.0", "2011-11-18T22:00:00+00:00"))
      .list({{"id", "b1.8.1"},
             {"type", "old_beta"},
             {"url", "https://piston-meta.mojang.com/v1/packages/b181.json"},
             {"time", "2011-09-18T22:00:00+00:00"},
             {"releaseTime", "2011-09-18T22:00:00+00:00"},
             {"sha1", sha1_hex("b1.8.1")},
             {"complianceLevel", 0}})
      .list({{"id", "rd-132211"},
             {"type", "old_alpha"},
             {"url", "https://piston-meta.mojang.com/v1/packages/rd.json"},
             {"time", "2009-05-13T20:11:00+00:00"},
             {"releaseTime", "2009-05-13T20:11:00+00:00"},
             {"sha1", sha1_hex("rd-132211")},
             {"complianceLevel", 0}})
      .latest(kStandardRelease, kStandardSnapshot);

  const VersionDocument fabric_profile =
      loader_profile(std::string("fabric-loader-") + kFabricLoaderVersion + "-" + kStandardRelease, kStandardRelease,
                     "net.fabricmc.loader.impl.launch.knot.KnotClient",
                     {Library("org.ow2.asm:asm:9.5").maven(kFabricMavenBase, "asm jar"),
                      Library(std::string("net.fabricmc:intermediary:") + kStandardRelease)
                          .maven(kFabricMavenBase, "intermediary jar"),
                      Library(std::string("net.fabricmc:fabric-loader:") + kFabricLoaderVersion)
                          .maven(kFabricMavenBase, "fabric loader jar")});
  universe.game(Loader::kFabric, kStandardRelease)
      .game(Loader::kFabric, kStandardSnapshot, false)
      .game(Loader::kFabric, "1.19.4")
      .loader(Loader::kFabric, kStandardRelease, kFabricLoaderVersion, &fabric_profile)
      .loader(Loader::kFabric, kStandardRelease, "0.14.20");

  const VersionDocument quilt_profile =
      loader_profile(std::string("quilt-loader-") + kQuiltLoaderVersion + "-" + kStandardRelease, kStandardRelease,
                     "org.quiltmc.loader.impl.launch.knot.KnotClient",
                     {Library("org.ow2.asm:asm:9.5").maven(kQuiltMavenBase, "asm jar"),
                      Library(std::string("org.quiltmc:quilt-loader:") + kQuiltLoaderVersion)
                          .maven(kQuiltMavenBase, "quilt loader jar")});
  universe.game(Loader::kQuilt, kStandardRelease)
      .loader(Loader::kQuilt, kStandardRelease, kQuiltLoaderVersion, &quilt_profile);

  for (unsigned major : {17u, 8u}) {
    const std::string archive = standard_runtime_archive(major);
    universe.runtime(major, "jre", adoptium_release(standard_runtime_link(major), archive), &archive);
  }
}

}  // namespace tolm::testing
