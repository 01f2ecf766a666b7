// Times skinWardrobe (load_wardrobe: the session refresh, the profile and 101 texture downloads
// with their checks and re-encodes) for a profile of 100 capes and a worn skin served by the
// loopback services over TLS, against one curl run fetching the same profile and the same 101
// textures from the same server, one after another, reusing one connection per host as the
// program's shared client does (the connections curl opened are counted and printed).
//   tolm_wardrobe_bench WORK_DIR
// Each side runs once to warm up, then the sides take turns for kRuns rounds; the verdict is on
// the median of the rounds' ratios. Prints the times, the refresh's share of the op, the ratio
// against the target and PASS or ABOVE TARGET; exits 1 on a miss.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "network/shared_client.h"
#include "paired_rounds.h"
#include "platform/linux/loopback_socket.h"
#include "platform/sleeper.h"
#include "skins/skins.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/library_fixture.h"
#include "support/png_writer.h"
#include "support/sign_in_hosts.h"
#include "support/skin_hosts.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace tolm;
using bench::Clock;
using bench::median;
using bench::seconds_since;
using testing::texture_id;

constexpr double kTarget = 1.5;  // skinWardrobe / curl
constexpr int kCapes = 100;
constexpr int kRuns = 5;

int run(const fs::path& work) {
  testing::FakeServices services;
  testing::FakeSignInServices microsoft{services};
  json capes = json::array();
  std::vector<std::string> urls;
  for (int seed = 0; seed < kCapes; ++seed) {
    // Each cape its own image, as a real wardrobe's are.
    testing::serve_texture(services, texture_id(seed),
                           testing::png_file({.height = 32,
                                              .after_image = {testing::png_chunk(
                                                  "tEXt", "Comment" + std::string(1, '\0') + std::to_string(seed))}}));
    urls.push_back(testing::texture_url(texture_id(seed)));
    capes.push_back({{"id", "cape-" + std::to_string(seed)},
                     {"alias", "Cape_" + std::to_string(seed)},
                     {"state", seed == 0 ? "ACTIVE" : "INACTIVE"},
                     {"url", urls.back()}});
  }
  const std::string skin_id = texture_id(kCapes);
  testing::serve_texture(services, skin_id, testing::png_file({}));
  urls.push_back(testing::texture_url(skin_id));
  testing::FakeSignInServices::Script script;
  script.rotated.reset();
  script.profile["capes"] = capes;
  script.profile["skins"] = json::array({{{"state", "ACTIVE"}, {"url", urls.back()}, {"variant", "SLIM"}}});
  microsoft.set_script(script);

  platform::ThreadSleeper sleeper;
  testing::FakeClock clock;
  testing::FakeCredentialStore credentials;
  platform::SocketLoopback loopback;
  network::SharedClient http(sleeper);
  const skins::Skins skins{http, clock};
  const accounts::Accounts accounts{credentials, clock, loopback, [&skins](model::Core& core, const json& profile) {
                                      (void)skins::cache_profile_skin(skins, core, profile);
                                    }};
  const std::shared_ptr<model::Core> core = testing::core_with_games(work / "data", {}, nullptr);
  testing::add_signed_in_account(*core, credentials);
  const json build_config = testing::sign_in_build_config();

  std::vector<double> refreshes;
  const auto load = [&]() -> double {
    const auto start = Clock::now();
    const Result<json> wardrobe = skins::load_wardrobe(skins, accounts, *core, build_config);
    const double seconds = seconds_since(start);
    if (!wardrobe.ok() || (*wardrobe)["capes"].size() != kCapes || !(*wardrobe)["skin"].is_string()) {
      std::fprintf(stderr, "skinWardrobe: %s\n", wardrobe.ok() ? "incomplete reply" : wardrobe.error().c_str());
      std::exit(1);
    }
    const auto refresh_start = Clock::now();
    const Result<std::string> token = skins::require_microsoft_session(accounts, *core, build_config);
    refreshes.push_back(seconds_since(refresh_start));
    if (!token.ok()) {
      std::fprintf(stderr, "refresh: %s\n", token.error().c_str());
      std::exit(1);
    }
    return seconds;
  };

  std::ofstream config(work / "curl.config");
  config << "url = \"https://api.minecraftservices.com/minecraft/profile\"\noutput = \"/dev/null\"\n";
  for (const std::string& url : urls) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  config.close();
  const fs::path connects = work / "connects.txt";
  const std::string fetch =
      "curl --silent --show-error --fail --connect-to ::127.0.0.1:" + std::to_string(services.port()) + " --cacert " +
      services.ca_file().string() + " --header \"Authorization: Bearer " + testing::kMinecraftToken +
      "\" --write-out '%{num_connects}\\n' --config " + (work / "curl.config").string() + " > " + connects.string();
  const auto fetch_with_curl = [&]() -> double {
    const auto start = Clock::now();
    bench::run_or_exit(fetch);
    return seconds_since(start);
  };

  (void)load();  // warm-up of both sides
  (void)fetch_with_curl();
  refreshes.clear();
  const bench::Paired times = bench::run_paired(kRuns, load, fetch_with_curl);

  size_t opened = 0;
  std::ifstream counts(connects);
  for (size_t count = 0; counts >> count;) opened += count;
  std::printf(
      "profile + %d textures; curl opened %zu connection(s) for its %zu requests; session refresh about %.3f s\n",
      kCapes + 1, opened, urls.size() + 1, median(refreshes));
  return bench::report_ratio("skinWardrobe", "curl, one run", times, kTarget) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_wardrobe_bench WORK_DIR\n");
    return 2;
  }
  return run(argv[1]);
}
