// Times skinWardrobe (load_wardrobe: the session refresh, the profile and 101 texture downloads
// with their checks and re-encodes) for a profile of 100 capes and a worn skin served by the
// loopback services over TLS, against one curl run fetching the same profile and the same 101
// textures from the same server, one after another over one connection per host.
//   tolm_wardrobe_bench WORK_DIR
// Each side runs once to warm up, then kRuns times; the medians are compared. Prints the times,
// the refresh's share of the op, the ratio against the target and PASS or ABOVE TARGET; exits 1
// on a miss.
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
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace tolm;
using testing::texture_id;

constexpr double kTarget = 1.5;  // skinWardrobe / curl
constexpr int kCapes = 100;
constexpr int kRuns = 5;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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

  std::vector<double> ours;
  std::vector<double> refreshes;
  for (int i = 0; i <= kRuns; ++i) {
    const auto start = Clock::now();
    const Result<json> wardrobe = skins::load_wardrobe(skins, accounts, *core, build_config);
    const double seconds = seconds_since(start);
    if (!wardrobe.ok() || (*wardrobe)["capes"].size() != kCapes || !(*wardrobe)["skin"].is_string()) {
      std::fprintf(stderr, "skinWardrobe: %s\n", wardrobe.ok() ? "incomplete reply" : wardrobe.error().c_str());
      return 1;
    }
    const auto refresh_start = Clock::now();
    const Result<std::string> token = skins::require_microsoft_session(accounts, *core, build_config);
    const double refresh_seconds = seconds_since(refresh_start);
    if (!token.ok()) {
      std::fprintf(stderr, "refresh: %s\n", token.error().c_str());
      return 1;
    }
    if (i == 0) continue;  // warm-up
    ours.push_back(seconds);
    refreshes.push_back(refresh_seconds);
  }

  std::ofstream config(work / "curl.config");
  config << "url = \"https://api.minecraftservices.com/minecraft/profile\"\noutput = \"/dev/null\"\n";
  for (const std::string& url : urls) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  config.close();
  const std::string fetch =
      "curl --silent --show-error --fail --connect-to ::127.0.0.1:" + std::to_string(services.port()) + " --cacert " +
      services.ca_file().string() + " --header \"Authorization: Bearer " + testing::kMinecraftToken + "\" --config " +
      (work / "curl.config").string();
  std::vector<double> theirs;
  for (int i = 0; i <= kRuns; ++i) {
    const auto start = Clock::now();
    if (std::system(fetch.c_str()) != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    if (i > 0) theirs.push_back(seconds_since(start));
  }

  const double ours_median = median(ours);
  const double theirs_median = median(theirs);
  const double ratio = ours_median / theirs_median;
  std::printf("profile + %d textures, median of %d runs\n", kCapes + 1, kRuns);
  std::printf(
      "skinWardrobe %.3f s (of which the session refresh about %.3f s) | curl, one run %.3f s | ratio %.3f, "
      "target %.1f: %s\n",
      ours_median, median(refreshes), theirs_median, ratio, kTarget, ratio <= kTarget ? "PASS" : "ABOVE TARGET");
  return ratio <= kTarget ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_wardrobe_bench WORK_DIR\n");
    return 2;
  }
  return run(argv[1]);
}
