// Times build_plan of a version whose 4,000 asset objects and 60 libraries are all on disk, with
// its metadata, asset index and runtime descriptor cached and the services on loopback, and
// writes the plan's file paths so that the script can time a shell loop over the same files.
//   tolm_plan_bench WORK_DIR ROUNDS
// Prints "plan <mean seconds>" and writes WORK_DIR/paths.txt (absolute paths, one a line).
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
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins};
  model::Core core(work / "data", model::Data{}, nullptr, std::make_shared<platform::LinuxFileSystem>());

  const Result<engine::Plan> first = engine::build_plan(engine, core, kVersion, std::nullopt);
  if (!first.ok()) {
    std::fprintf(stderr, "build_plan: %s\n", first.error().c_str());
    return 1;
  }
  std::ofstream paths(work / "paths.txt");
  for (const engine::Artifact& artifact : first->artifacts) {
    const fs::path file = core.data_dir / artifact.path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "present";
    paths << file.string() << "\n";
  }
  const fs::path extracted = core.data_dir / engine::runtime_folder(17) / "extracted";
  fs::create_directories(extracted / "bin");
  std::ofstream(extracted / "bin/java") << "#!/bin/sh\n";
  std::ofstream(extracted / engine::kVerifiedMarker) << engine::kVerifiedMarkerText;

  double total = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    const Result<engine::Plan> again = engine::build_plan(engine, core, kVersion, std::nullopt);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (!again.ok() || again->bytes != 0) {
      std::fprintf(stderr, "build_plan: %s\n", again.ok() ? "bytes left to download" : again.error().c_str());
      return 1;
    }
  }
  std::printf("plan %.6f\n", total / rounds);
  std::printf("files %zu\n", first->artifacts.size());
  return 0;
}
