// Times the self-update's download and check of a signed release (install_release of a 64 MiB
// file from the loopback release host over a small executable: the download into the part file,
// its flush, the signature check on disk and the swap) against curl -o followed by minisign -Vm
// on the same file from the same server, in rounds that alternate the sides. It also prints the
// ratio against curl + sync of the file + minisign, the same durability as ours.
//   tolm_update_bench WORK_DIR [MIB]
// The target is on the paired ratio against curl -o + minisign -Vm; the status is 1 above it.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "paired_rounds.h"
#include "platform/linux/linux_file_system.h"
#include "platform/sleeper.h"
#include "support/fake_services.h"
#include "updates/self_update.h"
#include "updates/signing.h"

namespace {
namespace fs = std::filesystem;
using tolm::bench::Clock;
using tolm::bench::seconds_since;
using tolm::bench::settle_disk;
using tolm::testing::FakeServices;

constexpr const char* kHost = "release-assets.githubusercontent.com";
constexpr const char* kPath = "/assets/tolm";
constexpr double kTarget = 1.3;

std::shared_ptr<const std::string> random_bytes(size_t size) {
  auto bytes = std::make_shared<std::string>(size, '\0');
  randombytes_buf(bytes->data(), bytes->size());
  return bytes;
}

// A key pair, its public key file and the signature file of `file` in minisign's formats.
struct Signed {
  std::string key_file;
  std::string signature_file;
};

Signed sign(const std::string& file) {
  const auto key = tolm::updates::testing::SigningKey::make(0x5a);
  return Signed{.key_file = key.key_file(), .signature_file = tolm::updates::testing::sign(key, file)};
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double run_ours(const fs::path& folder, const tolm::updates::PublicKey& key, const tolm::updates::Release& release) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path target = folder / "tolm";
  write(target, "#!/bin/sh\n");
  tolm::platform::ThreadSleeper sleeper;
  tolm::network::SharedClient http(sleeper);
  tolm::platform::LinuxFileSystem files;
  const tolm::updates::SelfUpdate update{.http = http,
                                         .files = files,
                                         .target = target,
                                         .progress = [](const nlohmann::json&) {},
                                         .start_successor = [](const fs::path&) { return tolm::ok_status(); }};
  settle_disk();
  const auto start = Clock::now();
  const tolm::Status installed = tolm::updates::install_release(update, key, release);
  const double took = seconds_since(start);
  if (!installed.ok()) {
    std::fprintf(stderr, "install_release: %s\n", installed.error().c_str());
    std::exit(1);
  }
  return took;
}

struct TheirTimes {
  double plain;    // curl -o, then minisign -Vm
  double durable;  // curl -o, sync of the file, minisign -Vm
};

TheirTimes run_theirs(const fs::path& folder, const FakeServices& services, const Signed& signed_file) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  write(folder / "key.pub", signed_file.key_file);
  write(folder / "tolm.minisig", signed_file.signature_file);
  const std::string fetch =
      "curl --silent --show-error --fail --connect-to ::127.0.0.1:" + std::to_string(services.port()) + " --cacert " +
      services.ca_file().string() + " -o " + (folder / "tolm").string() + " https://" + kHost + kPath;
  const std::string check =
      "minisign -Vm " + (folder / "tolm").string() + " -p " + (folder / "key.pub").string() + " -q > /dev/null";
  const std::string flush = "sync " + (folder / "tolm").string();
  settle_disk();
  auto start = Clock::now();
  tolm::bench::run_or_exit(fetch);
  tolm::bench::run_or_exit(check);
  const double plain = seconds_since(start);
  fs::remove(folder / "tolm");
  settle_disk();
  start = Clock::now();
  tolm::bench::run_or_exit(fetch);
  tolm::bench::run_or_exit(flush);
  tolm::bench::run_or_exit(check);
  return TheirTimes{plain, seconds_since(start)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: tolm_update_bench WORK_DIR [MIB]\n");
    return 2;
  }
  const fs::path work = argv[1];
  const size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  const auto file = random_bytes(mib * 1'048'576);
  const Signed signed_file = sign(*file);

  FakeServices services;
  services.serve_file(kHost, kPath, file);
  tolm::updates::Release release;
  release.version = "1.9.1";
  release.url = std::string("https://") + kHost + kPath;
  release.signature_text = signed_file.signature_file;
  release.signature = *tolm::updates::read_signature(release.signature_text);
  const tolm::updates::PublicKey key = *tolm::updates::read_public_key(signed_file.key_file);

  std::vector<double> durable;
  const tolm::bench::Paired times = tolm::bench::run_paired(
      5, [&] { return run_ours(work / "ours", key, release); },
      [&] {
        const TheirTimes theirs = run_theirs(work / "theirs", services, signed_file);
        durable.push_back(theirs.durable);
        return theirs.plain;
      });
  tolm::bench::Paired same_durability{times.ours, durable};
  std::printf("install_release of %zu MiB against curl + sync + minisign -Vm: paired ratio %.3f (%.4f s)\n", mib,
              same_durability.ratio(), tolm::bench::median(durable));
  const bool pass = tolm::bench::report_ratio("install_release, " + std::to_string(mib) + " MiB signed",
                                              "curl -o + minisign -Vm", times, kTarget);
  fs::remove_all(work / "ours");
  fs::remove_all(work / "theirs");
  return pass ? 0 : 1;
}
