// Times download_verified against curl followed by sha1sum, both fetching the same files from
// the same loopback server: one large file and many small ones, one after the other.
//   tolm_download_bench WORK_DIR [LARGE_MIB] [SMALL_COUNT]
// Prints, for the large file and for the small files each on a row of its own, the time of
// download_verified, of curl + sha1sum, and of curl + sha1sum + sync of each file (the same
// durability as download_verified), with the ratios. The target is on the ratio against the same
// durability, for each row; the status is 1 when a row is above it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "network/network.h"
#include "platform/linux/linux_file_system.h"
#include "platform/sleeper.h"
#include "support/digests.h"
#include "support/fake_services.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tolm::testing::FakeServices;
using tolm::testing::sha1_hex;

constexpr const char* kHost = "resources.download.minecraft.net";

struct Item {
  std::string path;
  std::shared_ptr<const std::string> bytes;
  std::string sha1;
};

std::shared_ptr<const std::string> random_bytes(size_t size, uint64_t seed) {
  auto bytes = std::make_shared<std::string>(size, '\0');
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes->data() + i, &state, 8);
  }
  return bytes;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Flushes what earlier runs left dirty, so that no run pays for another's writes.
void settle_disk() {
  if (std::system("sync") != 0) std::exit(1);
}

double run_ours(const std::vector<Item>& items, const fs::path& folder) {
  fs::remove_all(folder);
  settle_disk();
  tolm::platform::ThreadSleeper sleeper;
  tolm::network::SharedClient shared(sleeper);
  const tolm::storage::LinkGuard links(folder);
  tolm::platform::LinuxFileSystem files;
  std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  for (const Item& item : items) {
    const tolm::network::DownloadRequest request{std::string("https://") + kHost + item.path,
                                                 folder / item.path.substr(1), item.sha1,
                                                 tolm::network::DigestKind::sha1, item.bytes->size()};
    const tolm::Status status =
        tolm::network::download_verified(shared, files, links, request, cancel, [](uint64_t) {});
    if (!status.ok()) {
      std::fprintf(stderr, "download_verified %s: %s\n", item.path.c_str(), status.error().c_str());
      std::exit(1);
    }
  }
  return seconds_since(start);
}

struct CurlTimes {
  double plain;    // curl, then sha1sum
  double durable;  // the same, then each file flushed to disk as download_verified does
};

CurlTimes run_curl(const std::vector<Item>& items, const fs::path& folder, const FakeServices& services) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path config = folder / "curl.config";
  {
    std::ofstream out(config);
    for (const Item& item : items) {
      out << "url = \"https://" << kHost << item.path << "\"\noutput = \"" << (folder / item.path.substr(1)).string()
          << "\"\n";
    }
  }
  settle_disk();
  const std::string files = items.size() > 1 ? "o/*" : "big.bin";
  const std::string connect = "::127.0.0.1:" + std::to_string(services.port());
  const std::string fetch = "curl --silent --show-error --fail --create-dirs --connect-to " + connect + " --cacert " +
                            services.ca_file().string() + " --config " + config.string();
  const std::string check = "cd " + folder.string() + " && sha1sum " + files + " > /dev/null";
  const std::string flush = "cd " + folder.string() + " && sync " + files;
  const auto start = Clock::now();
  if (std::system(fetch.c_str()) != 0 || std::system(check.c_str()) != 0) {
    std::fprintf(stderr, "curl or sha1sum failed\n");
    std::exit(1);
  }
  const double plain = seconds_since(start);
  if (std::system(flush.c_str()) != 0) std::exit(1);
  return CurlTimes{plain, seconds_since(start)};
}

// download_verified over curl + sha1sum + sync of each file, for either row.
constexpr double kTargetRatio = 1.5;

// True when the row is within its target.
bool report(const std::string& name, double ours, const CurlTimes& curl) {
  const double ratio = ours / curl.durable;
  const bool pass = ratio <= kTargetRatio;
  std::printf(
      "%-16s download_verified %7.3f s | curl + sha1sum %7.3f s, ratio %.3f | + sync of each file %7.3f s, ratio "
      "%.3f (target %.1f) %s\n",
      name.c_str(), ours, curl.plain, ours / curl.plain, curl.durable, ratio, kTargetRatio,
      pass ? "PASS" : "ABOVE TARGET");
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_DIR [LARGE_MIB] [SMALL_COUNT]\n", argv[0]);
    return 2;
  }
  const fs::path work = argv[1];
  const size_t large_mib = argc > 2 ? std::stoul(argv[2]) : 1024;
  const size_t small_count = argc > 3 ? std::stoul(argv[3]) : 2000;

  FakeServices services;
  std::vector<Item> large{{"/big.bin", random_bytes(large_mib << 20, 1), ""}};
  std::vector<Item> small;
  for (size_t i = 0; i < small_count; ++i)
    small.push_back({"/o/" + std::to_string(i), random_bytes(65'536, i + 2), ""});
  for (std::vector<Item>* set : {&large, &small}) {
    for (Item& item : *set) {
      item.sha1 = sha1_hex(*item.bytes);
      services.serve_file(kHost, item.path, item.bytes);
    }
  }

  bool all_pass = true;
  const std::string large_name = std::to_string(large_mib) + " MiB file";
  const std::string small_name = std::to_string(small_count) + " x 64 KiB";
  for (const auto& [name, set] : {std::pair{large_name, &large}, std::pair{small_name, &small}}) {
    // Each side three times, alternating, keeping its fastest run.
    double best_ours = 1e9;
    CurlTimes best_curl{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
      best_ours = std::min(best_ours, run_ours(*set, work / "ours"));
      const CurlTimes curl = run_curl(*set, work / "curl", services);
      best_curl = CurlTimes{std::min(best_curl.plain, curl.plain), std::min(best_curl.durable, curl.durable)};
    }
    all_pass = report(name, best_ours, best_curl) && all_pass;
  }
  fs::remove_all(work / "ours");
  fs::remove_all(work / "curl");
  return all_pass ? 0 : 1;
}
