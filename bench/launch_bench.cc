// Times launch_game of the fake game, installed with 4,000 asset objects, from the call to the
// game's first line in its log, against the same Java started directly with the argument list
// the launch recorded, to its first line of output.
//   tolm_launch_bench WORK_DIR ROUNDS
// Prints "launch <median seconds>", "direct <median seconds>", "call <median seconds>" (until
// launch_game returned) and "overhead <seconds>", the median of the rounds' differences between
// the launch and the direct start; the sides take turns, each from a settled disk.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_library.h"
#include "engine/engine.h"
#include "engine/java_runtime.h"
#include "model/core.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "paired_rounds.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/linux/system_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_game.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/session_threads.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tolm;

constexpr const char* kVersion = "1.20.1-bench";
constexpr const char* kGameId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kFirstLine = "FAKE GAME STARTED\n";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file begins with the game's first line, looking every millisecond: a tighter
// loop takes a core from the starting Java on a busy machine, and a millisecond is within noise.
void wait_for_first_line(const fs::path& log) {
  while (read_text(log).rfind(kFirstLine, 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

using bench::median;

// The same Java the last launch ran, started directly with the argument list it recorded: the
// seconds until its first line of output.
std::optional<double> first_line_of_direct_java(platform::PosixProcessSpawner& spawner, const fs::path& folder) {
  const nlohmann::json plan = nlohmann::json::parse(read_text(folder / "launch-plan.json"));
  platform::SpawnRequest direct;
  direct.argv.push_back(plan["java"].get<std::string>());
  for (const auto& argument : plan["arguments"]) direct.argv.push_back(argument.get<std::string>());
  direct.working_folder = folder;
  direct.pipe_stdout = true;
  const auto start = Clock::now();
  Result<std::unique_ptr<platform::Process>> process = spawner.spawn(direct);
  if (!process.ok()) {
    std::fprintf(stderr, "java: %s\n", process.error().c_str());
    return std::nullopt;
  }
  std::string output;
  char buffer[4096];
  while (output.find('\n') == std::string::npos) {
    const Result<size_t> n = (*process)->read(platform::OutputStream::kStdout, buffer, sizeof buffer);
    if (!n.ok() || *n == 0) break;
    output.append(buffer, *n);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  while (true) {
    const Result<size_t> n = (*process)->read(platform::OutputStream::kStdout, buffer, sizeof buffer);
    if (!n.ok() || *n == 0) break;
  }
  (void)(*process)->wait();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tolm_launch_bench WORK_DIR ROUNDS\n");
    return 2;
  }
  const fs::path work = argv[1];
  const int rounds = std::atoi(argv[2]);
  const Result<testing::FakeGameJars> jars = testing::build_fake_game(work);
  if (!jars.ok()) {
    std::fprintf(stderr, "%s\n", jars.error().c_str());
    return 1;
  }
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  universe.add(testing::fake_game_version(kVersion, *jars, 4000));
  testing::add_standard_universe(universe);

  testing::FakeSleeper sleeper;
  platform::SystemClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http(sleeper);
  platform::PosixProcessSpawner spawner;
  testing::SessionThreads sessions;
  platform::NoGameWindows windows;
  platform::ThreadSleeper session_waits;
  platform::LinuxFileSystem files;
  const catalog::Catalog catalog{http, clock, files, work / "data"};
  const skins::Skins skins{http, clock};
  const crash::Crash crash{};
  const engine::Engine engine{http,          clock,   credentials, spawner, windows,
                              session_waits, catalog, skins,       crash,   sessions.starter()};
  model::Data library;
  model::Game game;
  game.id = kGameId;
  game.name = "Bench";
  game.version = kVersion;
  game.memory = 256;
  game.created = "2025-01-02T03:04:05+00:00";
  library.games.push_back(game);
  model::Core core(work / "data", std::move(library), nullptr, std::make_shared<platform::LinuxFileSystem>());
  const Status installed = engine::install_game(engine, core, kGameId, [](const fs::path&) { return 1ULL << 40; });
  if (!installed.ok() || !accounts::create_offline_account(core, "Bench").ok()) {
    std::fprintf(stderr, "install: %s\n", installed.ok() ? "no account" : installed.error().c_str());
    return 1;
  }
  const fs::path folder = core.data_dir / "games" / kGameId;

  std::vector<double> called;  // until launch_game returned: the launcher's own steps
  const bench::Paired times = bench::run_paired(
      rounds,
      [&] {
        bench::settle_disk();
        const auto start = Clock::now();
        const Status status = engine::launch_game(engine, core, kGameId, std::nullopt, {});
        if (!status.ok()) {
          std::fprintf(stderr, "launch: %s\n", status.error().c_str());
          std::exit(1);
        }
        called.push_back(bench::seconds_since(start));
        wait_for_first_line(folder / "logs/tolm-latest.log");
        const double seconds = bench::seconds_since(start);
        sessions.wait_until_done();
        return seconds;
      },
      [&] {
        bench::settle_disk();
        const std::optional<double> direct = first_line_of_direct_java(spawner, folder);
        if (!direct) std::exit(1);
        return *direct;
      });
  std::printf("launch %.6f\n", median(times.ours));
  std::printf("direct %.6f\n", median(times.theirs));
  std::printf("call %.6f\n", median(called));
  std::printf("overhead %.6f\n", times.difference());
  return 0;
}
