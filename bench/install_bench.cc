// Times install_game of a version shaped like a current release (a 25 MB client jar, 60
// libraries of 50 KB to 3 MB, 4,000 asset objects of 100 bytes to 1 MB, about 600 MB in all)
// from the loopback services over TLS into an empty data directory, then its re-verification,
// against curl fetching the same files from the same server six at a time followed by
// `sha1sum -c`, and `sha1sum -c` alone over the installed files; then the install again while
// another program keeps 1 GB of the page cache dirty, against curl + `sha1sum -c` + `sync` of
// exactly the files curl wrote. Each row's sides take turns for kRounds rounds, each side from a
// settled disk (apart from the other program's data in the last row), and the verdict is the
// median of the rounds' ratios.
//   tolm_install_bench WORK_DIR
// Prints the times, their ratios against the targets, files per second and the install's peak
// resident memory above the process's own, then PASS or ABOVE TARGET for each; exits 1 on a miss.
#include <fcntl.h>
#include <unistd.h>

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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "model/core.h"
#include "model/library.h"
#include "network/shared_client.h"
#include "paired_rounds.h"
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
using namespace tolm;
using bench::Clock;
using bench::seconds_since;
using bench::settle_disk;

constexpr const char* kVersion = "1.21.4-bench";
constexpr double kInstallTarget = 1.2;   // install / (curl + sha1sum)
constexpr double kReverifyTarget = 1.1;  // re-verify / sha1sum
constexpr double kMemoryTargetMiB = 100;
constexpr double kBesideDirtyTarget = 1.2;  // install / (curl + sha1sum + sync of its files), 1 GB dirty
constexpr uint64_t kOthersDirtyBytes = uint64_t{1} << 30;
constexpr int kRounds = 3;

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

// The bytes of the page cache waiting to be written back, the whole system's.
uint64_t dirty_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("Dirty:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Another program's writes that nobody has flushed yet: while filling, a thread rewrites a file of
// 2 GiB round and round in blocks of 8 MiB whenever less than 1 GB of the page cache is dirty.
class DirtyWriter {
 public:
  explicit DirtyWriter(const fs::path& file)
      : path_(file), fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
      std::perror("dirty writer");
      std::exit(1);
    }
    thread_ = std::thread([this] { run(); });
  }
  DirtyWriter(const DirtyWriter&) = delete;
  DirtyWriter& operator=(const DirtyWriter&) = delete;
  ~DirtyWriter() {
    quit_ = true;
    thread_.join();
    ::close(fd_);
    fs::remove(path_);
  }

  // Returns once 1 GB is dirty (at most a minute), and keeps it so until pause().
  void fill() {
    filling_ = true;
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (dirty_bytes() < kOthersDirtyBytes && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Stops writing; returns after the block being written.
  void pause() {
    filling_ = false;
    const std::lock_guard lock(writing_);
  }

 private:
  static constexpr uint64_t kRing = uint64_t{2} << 30;
  static constexpr size_t kBlock = size_t{8} << 20;

  void run() {
    const std::string block(kBlock, 'd');
    uint64_t at = 0;
    while (!quit_) {
      if (filling_ && dirty_bytes() < kOthersDirtyBytes) {
        const std::lock_guard lock(writing_);
        if (::pwrite(fd_, block.data(), block.size(), static_cast<off_t>(at)) < 0) std::exit(1);
        at = (at + kBlock) % kRing;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  fs::path path_;
  int fd_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> filling_{false};
  std::mutex writing_;
  std::thread thread_;
};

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
  const crash::Crash crash{};
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins, crash};
  model::Game game = testing::sample_game();
  game.version = kVersion;
  const auto free_space = [](const fs::path&) { return uint64_t{1} << 40; };
  std::shared_ptr<model::Core> core;
  const auto empty_data_folder = [&] {
    fs::remove_all(data);
    core = testing::core_with_games(data, {game}, nullptr);
  };
  const auto install = [&]() -> double {
    const auto start = Clock::now();
    const Status installed = engine::install_game(engine, *core, testing::kGameId, free_space);
    const double seconds = seconds_since(start);
    if (!installed.ok()) {
      std::fprintf(stderr, "install_game: %s\n", installed.error().c_str());
      std::exit(1);
    }
    return seconds;
  };

  // A first install, untimed but for its memory, gives the plan.
  empty_data_folder();
  settle_disk();
  const uint64_t base = resident_kib();
  const uint64_t peak = peak_resident_kib([&] { (void)install(); });
  const Result<engine::Plan> plan = engine::build_plan(engine, *core, kVersion, std::nullopt);
  if (!plan.ok()) {
    std::fprintf(stderr, "build_plan: %s\n", plan.error().c_str());
    return 1;
  }

  // The same files with curl, six at a time, then sha1sum -c; and sha1sum -c over the install.
  const fs::path theirs = work / "curl";
  std::ofstream config(work / "curl.config");
  std::ofstream theirs_sums(work / "curl.sha1");
  std::ofstream ours_sums(work / "ours.sha1");
  std::ofstream theirs_files(work / "curl.files");
  uint64_t bytes = 0;
  size_t files = 0;
  for (const engine::Artifact& artifact : plan->artifacts) {
    if (artifact.kind != "sha1") continue;
    config << "url = \"" << artifact.url << "\"\noutput = \"" << (theirs / artifact.path).string() << "\"\n";
    theirs_sums << artifact.hash << "  " << (theirs / artifact.path).string() << "\n";
    ours_sums << artifact.hash << "  " << (data / artifact.path).string() << "\n";
    theirs_files << (theirs / artifact.path).string() << "\n";
    bytes += artifact.size;
    ++files;
  }
  config.close();
  theirs_sums.close();
  ours_sums.close();
  theirs_files.close();
  const std::string fetch =
      "curl --silent --no-progress-meter --show-error --fail --create-dirs --parallel --parallel-max 6 --connect-to "
      "::127.0.0.1:" +
      std::to_string(services.port()) + " --cacert " + services.ca_file().string() + " --config " +
      (work / "curl.config").string();
  const std::string check_theirs = "sha1sum --quiet -c " + (work / "curl.sha1").string();
  const std::string sync_theirs = "xargs -d '\\n' -a " + (work / "curl.files").string() + " sync";
  const std::string check_ours = "sha1sum --quiet -c " + (work / "ours.sha1").string();
  const auto fetch_with_curl = [&](bool flush) -> double {
    fs::remove_all(theirs);
    fs::create_directories(theirs);
    const auto start = Clock::now();
    bench::run_or_exit(fetch);
    bench::run_or_exit(check_theirs);
    if (flush) bench::run_or_exit(sync_theirs);
    return seconds_since(start);
  };

  const bench::Paired installs = bench::run_paired(
      kRounds,
      [&] {
        empty_data_folder();
        settle_disk();
        return install();
      },
      [&] {
        settle_disk();
        return fetch_with_curl(false);
      });
  const bench::Paired reverifies = bench::run_paired(
      kRounds,
      [&] {
        settle_disk();
        return install();
      },
      [&] {
        settle_disk();
        const auto start = Clock::now();
        bench::run_or_exit(check_ours);
        return seconds_since(start);
      });
  bench::Paired beside_dirty;
  {
    DirtyWriter others(work / "others-dirty.bin");
    const auto with_others_dirty = [&others](const std::function<double()>& side) {
      others.pause();
      settle_disk();
      others.fill();
      const double seconds = side();
      others.pause();
      return seconds;
    };
    beside_dirty = bench::run_paired(
        kRounds,
        [&] {
          empty_data_folder();
          return with_others_dirty(install);
        },
        [&] { return with_others_dirty([&] { return fetch_with_curl(true); }); });
  }

  const double memory_mib = static_cast<double>(peak > base ? peak - base : 0) / 1024.0;
  std::printf("files %zu, %.1f MB; install %.0f files/s\n", files, static_cast<double>(bytes) / 1e6,
              static_cast<double>(files) / bench::median(installs.ours));
  bool pass = bench::report_ratio("install", "curl --parallel-max 6 + sha1sum -c", installs, kInstallTarget);
  pass = bench::report_ratio("re-verify", "sha1sum -c", reverifies, kReverifyTarget) && pass;
  pass = bench::report_ratio("install beside 1 GB of others' dirty data", "curl + sha1sum -c + sync of its files",
                             beside_dirty, kBesideDirtyTarget) &&
         pass;
  std::printf("install peak resident memory %.1f MiB above the benchmark's own, target %.0f: %s\n", memory_mib,
              kMemoryTargetMiB, bench::verdict(memory_mib < kMemoryTargetMiB));
  return pass && memory_mib < kMemoryTargetMiB ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_install_bench WORK_DIR\n");
    return 2;
  }
  return run(argv[1]);
}
