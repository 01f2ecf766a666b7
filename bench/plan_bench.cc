// Times build_plan of a version whose 4,000 asset objects and 60 libraries are all on disk, with
// its metadata, asset index and runtime descriptor cached and the services on loopback, against
// a loop of stat(2) over the same files, the least any planner that looks at each file can do,
// in rounds that alternate the two (target: within 2, since planning counts missing bytes from
// existence alone and never hashes).
//   tolm_plan_bench WORK_DIR ROUNDS
// Prints the row with PASS or ABOVE TARGET; exits 1 above the target.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/java_runtime.h"
#include "model/core.h"
#include "network/shared_client.h"
#include "paired_rounds.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/posix_process_spawner.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tolm;

constexpr const char* kVersion = "1.20.1";
constexpr double kTarget = 2;  // build_plan / stat loop

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tolm_plan_bench WORK_DIR ROUNDS\n");
    return 2;
  }
  const fs::path work = argv[1];
  const int rounds = std::atoi(argv[2]);
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  testing::VersionDocument document(kVersion, "release", "2023-06-12T13:25:51+00:00");
  document.main_class("net.minecraft.client.main.Main").java(17);
  for (int i = 0; i < 60; ++i) {
    document.library(testing::Library("bench.lib:lib" + std::to_string(i) + ":1.0").jar("jar " + std::to_string(i)));
  }
  std::map<std::string, std::string> objects;
  for (int i = 0; i < 4000; ++i) objects["minecraft/bench/" + std::to_string(i)] = "object " + std::to_string(i);
  document.client("client").asset_index("bench", objects);
  universe.add(document).runtime(17, "jre", testing::adoptium_release(testing::standard_runtime_link(17), "archive"));

  testing::FakeSleeper sleeper;
  testing::FakeClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http(sleeper);
  platform::PosixProcessSpawner spawner;
  platform::NoGameWindows windows;
  platform::LinuxFileSystem files;
  const catalog::Catalog catalog{http, clock, files, work / "data"};
  const skins::Skins skins{http, clock};
  const crash::Crash crash{};
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins, crash};
  model::Core core(work / "data", model::Data{}, nullptr, std::make_shared<platform::LinuxFileSystem>());

  const Result<engine::Plan> first = engine::build_plan(engine, core, kVersion, std::nullopt);
  if (!first.ok()) {
    std::fprintf(stderr, "build_plan: %s\n", first.error().c_str());
    return 1;
  }
  std::vector<std::string> paths;
  for (const engine::Artifact& artifact : first->artifacts) {
    const fs::path file = core.data_dir / artifact.path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "present";
    paths.push_back(file.string());
  }
  const fs::path extracted = core.data_dir / engine::runtime_folder(17) / "extracted";
  fs::create_directories(extracted / "bin");
  std::ofstream(extracted / "bin/java") << "#!/bin/sh\n";
  std::ofstream(extracted / engine::kVerifiedMarker) << engine::kVerifiedMarkerText;

  // Both sides read metadata only, which stays in the cache: one settled disk before all rounds.
  bench::settle_disk();
  const bench::Paired times = bench::run_paired(
      rounds,
      [&] {
        const auto start = bench::Clock::now();
        const Result<engine::Plan> again = engine::build_plan(engine, core, kVersion, std::nullopt);
        const double seconds = bench::seconds_since(start);
        if (!again.ok() || again->bytes != 0) {
          std::fprintf(stderr, "build_plan: %s\n", again.ok() ? "bytes left to download" : again.error().c_str());
          std::exit(1);
        }
        return seconds;
      },
      [&] {
        const auto start = bench::Clock::now();
        size_t present = 0;
        struct stat status {};
        for (const std::string& path : paths) present += ::stat(path.c_str(), &status) == 0 ? 1 : 0;
        const double seconds = bench::seconds_since(start);
        if (present != paths.size()) std::exit(1);
        return seconds;
      });
  const bool pass =
      bench::report_ratio("build_plan (" + std::to_string(paths.size()) + " files)", "stat loop", times, kTarget);
  return pass ? 0 : 1;
}
