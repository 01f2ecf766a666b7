// Times download_verified against curl followed by sha1sum, both fetching the same files from
// the same loopback server: one large file and many small ones, one after the other.
//   tolm_download_bench WORK_DIR [LARGE_MIB] [SMALL_COUNT]
// Prints, for the large file and for the small files each on a row of its own, the time of
// download_verified (the files flushed together at the end), of curl + sha1sum, and of curl +
// sha1sum + sync of exactly those files (the same durability), with the ratios, in rounds that alternate the sides. The
// target is on the paired ratio against the same durability, for each row; the status is 1 when
// a row is above it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "network/network.h"
#include "paired_rounds.h"
#include "platform/linux/linux_file_system.h"
#include "platform/sleeper.h"
#include "support/digests.h"
#include "support/fake_services.h"

namespace {
namespace fs = std::filesystem;
using tolm::bench::Clock;
using tolm::bench::seconds_since;
using tolm::bench::settle_disk;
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

double run_ours(const std::vector<Item>& items, const fs::path& folder) {
  fs::remove_all(folder);
  settle_disk();
  tolm::platform::ThreadSleeper sleeper;
  tolm::network::SharedClient shared(sleeper);
  const tolm::storage::LinkGuard links(folder);
  tolm::platform::LinuxFileSystem files;
  std::atomic<bool> cancel{false};
  // The files flushed together once all are in, as an install brings them in.
  tolm::storage::FlushBatch batch(folder);
  const auto start = Clock::now();
  for (const Item& item : items) {
    const tolm::network::DownloadRequest request{.url = std::string("https://") + kHost + item.path,
                                                 .destination = folder / item.path.substr(1),
                                                 .digest = item.sha1,
                                                 .kind = tolm::network::DigestKind::kSha1,
                                                 .size = item.bytes->size(),
                                                 .flush_batch = &batch};
    const tolm::Status status =
        tolm::network::download_verified(shared, files, links, request, cancel, [](uint64_t) {});
    if (!status.ok()) {
      std::fprintf(stderr, "download_verified %s: %s\n", item.path.c_str(), status.error().c_str());
      std::exit(1);
    }
  }
  if (const tolm::Status flushed = batch.flush(files); !flushed.ok()) {
    std::fprintf(stderr, "flush: %s\n", flushed.error().c_str());
    std::exit(1);
  }
  return seconds_since(start);
}

struct CurlTimes {
  double plain;    // curl, then sha1sum
  double durable;  // the same, then exactly these files flushed to disk, as download_verified's batch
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
  for (const auto& [name, set, rounds] : {std::tuple{large_name, &large, 3}, std::tuple{small_name, &small, 5}}) {
    std::vector<double> plain;
    const tolm::bench::Paired times = tolm::bench::run_paired(
        rounds, [&, set = set] { return run_ours(*set, work / "ours"); },
        [&, set = set] {
          const CurlTimes curl = run_curl(*set, work / "curl", services);
          plain.push_back(curl.plain);
          return curl.durable;
        });
    const tolm::bench::Paired against_plain{times.ours, plain};
    std::printf("%-16s against curl + sha1sum alone: paired ratio %.3f (curl + sha1sum %.3f s)\n", name.c_str(),
                against_plain.ratio(), tolm::bench::median(plain));
    all_pass = tolm::bench::report_ratio("download_verified, " + name, "curl + sha1sum + sync of each file", times,
                                         kTargetRatio) &&
               all_pass;
  }
  fs::remove_all(work / "ours");
  fs::remove_all(work / "curl");
  return all_pass ? 0 : 1;
}
