// Times install_game of a version shaped like a current release (a 25 MB client jar, 60
// libraries of 50 KB to 3 MB, 4,000 asset objects of 100 bytes to 1 MB, about 600 MB in all)
// from the loopback services over TLS into an empty data directory, then its re-verification,
// against curl fetching the same files from the same server six at a time followed by
// `sha1sum -c`, and `sha1sum -c` alone over the installed files.
//   tolm_install_bench WORK_DIR
// Prints the times, their ratios against the targets, files per second and the install's peak
// resident memory above the process's own, then PASS or ABOVE TARGET for each; exits 1 on a miss.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "model/core.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/posix_process_spawner.h"
#include "platform/sleeper.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/game_documents.h"
#include "support/game_universe.h"
#include "support/library_fixture.h"
#include "support/zip_writer.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace tolm;

constexpr const char* kVersion = "1.21.4-bench";
constexpr double kInstallTarget = 1.2;   // install / (curl + sha1sum)
constexpr double kReverifyTarget = 1.1;  // re-verify / sha1sum
constexpr double kMemoryTargetMiB = 100;

// A reproducible stream of pseudo-random numbers (xorshift).
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Bytes that no compression shrinks and no two files share.
  std::string bytes(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
      const uint64_t word = next();
      std::memcpy(out.data() + i, &word, std::min<size_t>(8, size - i));
    }
    return out;
  }

 private:
  uint64_t state_;
};

// Sizes spread as a game's assets are: many small, a few large, between `low` and `high`.
size_t spread_size(Random& random, double low, double high) {
  const double unit = static_cast<double>(random.next() % 1'000'000) / 1'000'000.0;
  return static_cast<size_t>(low * std::pow(high / low, std::pow(unit, 0.7)));
}

// A jar holding `bytes` stored, so the class-path check finds a ZIP of about that size.
std::string jar_of(std::string bytes) {
  return testing::zip_archive({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
                               {.name = "data.bin", .data = std::move(bytes)}});
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void settle_disk() {
  if (std::system("sync") != 0) std::exit(1);
}

// The resident set of this process, in KiB.
uint64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

// The highest resident set seen while `work` runs, sampled every few milliseconds.
template <class Work>
uint64_t peak_resident_kib(Work work) {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> peak{resident_kib()};
  std::thread sampler([&] {
    while (!done.load()) {
      const uint64_t now = resident_kib();
      if (now > peak.load()) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak.load();
}

int run(const fs::path& work) {
  testing::FakeServices services;
  testing::GameUniverse universe(services);
  testing::add_standard_universe(universe);
  Random random(7);
  testing::VersionDocument document(kVersion, "release", "2024-12-03T10:12:57+00:00");
  document.main_class("net.minecraft.client.main.Main").java(17);
  for (int i = 0; i < 60; ++i) {
    const size_t size = spread_size(random, 50'000, 3'000'000);
    document.library(testing::Library("bench.lib:lib" + std::to_string(i) + ":1.0").jar(jar_of(random.bytes(size))));
  }
  std::map<std::string, std::string> objects;
  for (int i = 0; i < 4000; ++i) {
    objects["minecraft/bench/" + std::to_string(i)] = random.bytes(spread_size(random, 100, 1'000'000));
  }
  document.client(jar_of(random.bytes(25'000'000))).asset_index("bench", objects);
  objects.clear();
  universe.add(document);

  platform::ThreadSleeper sleeper;
  testing::FakeClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http(sleeper);
  platform::PosixProcessSpawner spawner;
  platform::NoGameWindows windows;
  const fs::path data = work / "data";
  platform::LinuxFileSystem catalog_files;
  const catalog::Catalog catalog{http, clock, catalog_files, data};
  const skins::Skins skins{http, clock};
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins};
  model::Game game = testing::sample_game();
  game.version = kVersion;
  const std::shared_ptr<model::Core> core = testing::core_with_games(data, {game}, nullptr);
  const auto free_space = [](const fs::path&) { return uint64_t{1} << 40; };

  settle_disk();
  Status installed = ok_status();
  const uint64_t base = resident_kib();
  double install_seconds = 0;
  const uint64_t peak = peak_resident_kib([&] {
    const auto start = Clock::now();
    installed = engine::install_game(engine, *core, testing::kGameId, free_space);
    install_seconds = seconds_since(start);
  });
  if (!installed.ok()) {
    std::fprintf(stderr, "install_game: %s\n", installed.error().c_str());
    return 1;
  }
  const Result<engine::Plan> plan = engine::build_plan(engine, *core, kVersion, std::nullopt);
  if (!plan.ok()) {
    std::fprintf(stderr, "build_plan: %s\n", plan.error().c_str());
    return 1;
  }

  // The same files with curl, six at a time, then sha1sum -c; and sha1sum -c over the install.
  const fs::path theirs = work / "curl";
  fs::create_directories(theirs);
  std::ofstream config(work / "curl.config");
  std::ofstream theirs_sums(work / "curl.sha1");
  std::ofstream ours_sums(work / "ours.sha1");
  uint64_t bytes = 0;
  size_t files = 0;
  for (const engine::Artifact& artifact : plan->artifacts) {
    if (artifact.kind != "sha1") continue;
    config << "url = \"" << artifact.url << "\"\noutput = \"" << (theirs / artifact.path).string() << "\"\n";
    theirs_sums << artifact.hash << "  " << (theirs / artifact.path).string() << "\n";
    ours_sums << artifact.hash << "  " << (data / artifact.path).string() << "\n";
    bytes += artifact.size;
    ++files;
  }
  config.close();
  theirs_sums.close();
  ours_sums.close();
  settle_disk();
  const std::string fetch =
      "curl --silent --show-error --fail --create-dirs --parallel --parallel-max 6 --connect-to ::127.0.0.1:" +
      std::to_string(services.port()) + " --cacert " + services.ca_file().string() + " --config " +
      (work / "curl.config").string();
  const std::string check_theirs = "sha1sum --quiet -c " + (work / "curl.sha1").string();
  const auto curl_start = Clock::now();
  if (std::system(fetch.c_str()) != 0 || std::system(check_theirs.c_str()) != 0) {
    std::fprintf(stderr, "curl or sha1sum failed\n");
    return 1;
  }
  const double curl_seconds = seconds_since(curl_start);

  const auto reverify_start = Clock::now();
  installed = engine::install_game(engine, *core, testing::kGameId, free_space);
  const double reverify_seconds = seconds_since(reverify_start);
  if (!installed.ok()) {
    std::fprintf(stderr, "install_game again: %s\n", installed.error().c_str());
    return 1;
  }
  const std::string check_ours = "sha1sum --quiet -c " + (work / "ours.sha1").string();
  const auto sha1sum_start = Clock::now();
  if (std::system(check_ours.c_str()) != 0) return 1;
  const double sha1sum_seconds = seconds_since(sha1sum_start);

  const double install_ratio = install_seconds / curl_seconds;
  const double reverify_ratio = reverify_seconds / sha1sum_seconds;
  const double memory_mib = static_cast<double>(peak > base ? peak - base : 0) / 1024.0;
  const auto verdict = [](bool pass) { return pass ? "PASS" : "ABOVE TARGET"; };
  std::printf("files %zu, %.1f MB\n", files, static_cast<double>(bytes) / 1e6);
  std::printf(
      "install %.3f s (%.0f files/s) | curl --parallel-max 6 + sha1sum -c %.3f s | ratio %.3f, target %.1f: %s\n",
      install_seconds, static_cast<double>(files) / install_seconds, curl_seconds, install_ratio, kInstallTarget,
      verdict(install_ratio <= kInstallTarget));
  std::printf("re-verify %.3f s | sha1sum -c %.3f s | ratio %.3f, target %.1f: %s\n", reverify_seconds, sha1sum_seconds,
              reverify_ratio, kReverifyTarget, verdict(reverify_ratio <= kReverifyTarget));
  std::printf("install peak resident memory %.1f MiB above the benchmark's own, target %.0f: %s\n", memory_mib,
              kMemoryTargetMiB, verdict(memory_mib < kMemoryTargetMiB));
  const bool pass =
      install_ratio <= kInstallTarget && reverify_ratio <= kReverifyTarget && memory_mib < kMemoryTargetMiB;
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_install_bench WORK_DIR\n");
    return 2;
  }
  return run(argv[1]);
}
