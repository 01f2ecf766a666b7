// Times one install_content of a mod whose plan holds 40 mods of about 2 MB each (the requested
// mod and its required dependencies, three levels deep, three per mod) from the loopback fake
// providers over TLS into a Fabric game, against curl fetching the same metadata and file URLs
// from the same server in the same order, one after the other over one connection, followed by
// `sha512sum -c` of the files and `cp` of them into a mods folder. A first install, untimed, gives
// the requests; then the sides take turns for kRounds rounds, each into a fresh folder from a
// settled disk, and the verdict is on the median of the rounds' ratios.
//   tolm_content_install_bench WORK_DIR
// Prints both times, their ratio against the target and the concurrency of each side, then
// PASS or ABOVE TARGET; exits 1 on a miss.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/content.h"
#include "model/core.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "paired_rounds.h"
#include "platform/sleeper.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_providers.h"
#include "support/fake_services.h"
#include "support/library_fixture.h"
#include "support/zip_writer.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace tolm;
using bench::Clock;
using bench::seconds_since;
using bench::settle_disk;

constexpr double kTarget = 1.3;  // install_content / (curl + sha512sum + cp)
constexpr int kLevels = 3;       // levels of dependencies below the requested mod
constexpr int kFanOut = 3;       // required dependencies of every mod above the last level
constexpr size_t kModBytes = 2'000'000;
constexpr int kRounds = 5;

// Bytes that no compression shrinks and no two mods share (xorshift).
std::string random_bytes(size_t size, uint64_t seed) {
  std::string out(size, '\0');
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(out.data() + i, &state, std::min<size_t>(8, size - i));
  }
  return out;
}

// A Fabric mod jar of about kModBytes: its metadata and one stored block of data.
std::string mod_jar(const std::string& id, uint64_t seed) {
  return testing::zip_archive(
      {{.name = "fabric.mod.json", .data = R"({"schemaVersion":1,"id":")" + id + R"(","version":"1.0"})"},
       {.name = "data.bin", .data = random_bytes(kModBytes, seed)}});
}

std::string project_id(int number) {
  char id[16];
  std::snprintf(id, sizeof id, "Mod%05d", number);
  return id;
}

// Declares mod `number` and, below it, the rest of its tree; answers the next free number.
int add_tree(testing::FakeProviders& providers, int number, int level) {
  const std::string id = project_id(number);
  testing::ModrinthProject project = testing::modrinth_project(id, "mod-" + std::to_string(number), "Mod " + id);
  json version = testing::modrinth_version("v-" + id, id, "1.0.0", {"1.20.1"}, {"fabric"});
  const std::string file_name = "mod-" + std::to_string(number) + ".jar";
  const std::string url = "https://cdn.modrinth.com/data/" + id + "/versions/v-" + id + "/" + file_name;
  std::string jar = mod_jar(id, static_cast<uint64_t>(number) + 1);
  version["files"] = {testing::modrinth_file(url, file_name, jar)};
  providers.serve_download(url, std::move(jar));
  json dependencies = json::array();
  int next = number + 1;
  if (level < kLevels) {
    for (int child = 0; child < kFanOut; ++child) {
      dependencies.push_back(testing::modrinth_dependency(project_id(next), "required"));
      next = add_tree(providers, next, level + 1);
    }
  }
  version["dependencies"] = dependencies;
  project.versions = {version};
  providers.add(std::move(project));
  return next;
}

int run(const fs::path& work) {
  testing::FakeServices services;
  testing::FakeProviders providers(services);
  const int mods = add_tree(providers, 0, 0);

  platform::ThreadSleeper sleeper;
  testing::FakeClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http(sleeper);
  const content::Content content{http, clock, credentials, [] { return json::object(); }};
  model::Game game = testing::sample_game();
  game.version = "1.20.1";
  game.loader = "fabric:0.15.11";
  const json arguments = {
      {"gameId", testing::kGameId}, {"id", project_id(0)}, {"kind", "mod"}, {"provider", "modrinth"}};
  // One install into a fresh data directory: its seconds, and the game's folder in `folder`.
  int installs = 0;
  fs::path folder;
  const auto install = [&]() -> double {
    fs::remove_all(work / ("data-" + std::to_string(installs)));
    const std::shared_ptr<model::Core> core =
        testing::core_with_games(work / ("data-" + std::to_string(++installs)), {game});
    const Result<fs::path> game_folder = model::game_folder(*core, testing::kGameId);
    if (!game_folder.ok()) {
      std::fprintf(stderr, "game_folder: %s\n", game_folder.error().c_str());
      std::exit(1);
    }
    fs::create_directories(*game_folder);
    folder = *game_folder;
    settle_disk();
    const auto start = Clock::now();
    const Result<json> installed = content::install_content(content, *core, arguments);
    const double seconds = seconds_since(start);
    if (!installed.ok()) {
      std::fprintf(stderr, "install_content: %s\n", installed.error().c_str());
      std::exit(1);
    }
    const size_t placed = installed->at("installed").size();
    if (placed != static_cast<size_t>(mods)) {
      std::fprintf(stderr, "install_content placed %zu of %d mods\n", placed, mods);
      std::exit(1);
    }
    return seconds;
  };
  (void)install();

  // The requests the install sent, in its order, fetched again by curl; the downloads are
  // checked against the SHA-512 the providers published and copied into a mods folder.
  const fs::path theirs = work / "curl";
  const fs::path their_mods = work / "game" / "mods";
  fs::create_directories(theirs);
  fs::create_directories(their_mods);
  std::ofstream config(work / "curl.config");
  std::ofstream sums(work / "curl.sha512");
  std::string copy = "cp";
  uint64_t bytes = 0;
  size_t requests = 0;
  const json manifest = json::parse(std::ifstream(folder / "tolm-content.json"));
  for (const testing::LoggedRequest& request : services.requests()) {
    if (request.method != "GET") {
      std::fprintf(stderr, "unexpected %s %s\n", request.method.c_str(), request.path.c_str());
      return 1;
    }
    const bool download = request.host == "cdn.modrinth.com";
    const fs::path output =
        theirs / (download ? fs::path(request.path).filename().string() : "meta-" + std::to_string(requests) + ".json");
    config << "url = \"https://" << request.host << request.path << (request.query.empty() ? "" : "?") << request.query
           << "\"\noutput = \"" << output.string() << "\"\n";
    ++requests;
    if (!download) continue;
    const std::string placed_file = (folder / "mods" / output.filename()).string();
    std::ifstream in(placed_file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!manifest["items"].contains("mods/" + output.filename().string())) {
      std::fprintf(stderr, "%s is not in the manifest\n", placed_file.c_str());
      return 1;
    }
    sums << testing::sha512_hex(data) << "  " << output.string() << "\n";
    copy += " " + output.string();
    bytes += data.size();
  }
  config.close();
  sums.close();
  copy += " " + their_mods.string();

  const std::string fetch =
      "curl --silent --show-error --fail --connect-to ::127.0.0.1:" + std::to_string(services.port()) + " --cacert " +
      services.ca_file().string() + " --config " + (work / "curl.config").string();
  const std::string check = "sha512sum --quiet -c " + (work / "curl.sha512").string();
  const auto fetch_with_curl = [&]() -> double {
    fs::remove_all(theirs);
    fs::remove_all(their_mods);
    fs::create_directories(theirs);
    fs::create_directories(their_mods);
    settle_disk();
    const auto start = Clock::now();
    bench::run_or_exit(fetch);
    bench::run_or_exit(check);
    bench::run_or_exit(copy);
    return seconds_since(start);
  };
  const bench::Paired times = bench::run_paired(kRounds, install, fetch_with_curl);

  std::printf("mods %d, %.1f MB, %zu requests (metadata and files)\n", mods, static_cast<double>(bytes) / 1e6,
              requests);
  std::printf("concurrency: install_content one file at a time; curl sequential, one connection\n");
  return bench::report_ratio("install_content", "curl + sha512sum -c + cp", times, kTarget) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_content_install_bench WORK_DIR\n");
    return 2;
  }
  return run(argv[1]);
}
