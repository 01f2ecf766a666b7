// Times ping_servers, as the serverPing op runs it, against the bound its eight workers set:
//  - 50 loopback status servers, each answering 100 ms after the request: seven rounds of eight
//    workers, 700 ms at best;
//  - 49 of them and one server that sends its reply a byte a second, inside every read limit:
//    the whole call waits for that ping's total deadline (10 s) and not longer.
//   tolm_server_ping_bench
// Prints each time, its bound, the ratio, the target and PASS or ABOVE TARGET; exits 1 on a miss.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "paired_rounds.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/system_server_network.h"
#include "servers/servers.h"
#include "servers/status_server.h"

namespace {
using namespace tolm;
using bench::Clock;
using bench::median;
using bench::seconds_since;
using std::chrono::milliseconds;
using testing::StatusServer;

constexpr double kTarget = 1.2;
constexpr int kServers = 50;
constexpr int kRuns = 3;
constexpr const char* kStatus = R"({"version":{"name":"1.21.1","protocol":767},"players":{"max":20,"online":3}})";

StatusServer::Script answer_after(milliseconds wait) {
  return [wait](platform::LoopbackConnection& connection, StatusServer&) {
    std::this_thread::sleep_for(wait);
    connection.write_all(testing::status_reply(kStatus));
  };
}

std::string address_of(const StatusServer& server) { return "localhost:" + std::to_string(server.port()); }

// Times one call; false when a result is not the one expected.
bool timed_ping(const servers::Servers& servers, const std::vector<std::string>& addresses, size_t online,
                double& seconds) {
  const Clock::time_point start = Clock::now();
  const Result<nlohmann::json> results = servers::ping_servers(servers, addresses);
  seconds = seconds_since(start);
  if (!results.ok() || results->size() != addresses.size()) return false;
  size_t answered = 0;
  for (const auto& [address, result] : results->items()) answered += result.at("online") == true ? 1 : 0;
  return answered == online;
}

bool report(const char* label, double seconds, double bound) {
  const double ratio = seconds / bound;
  const bool pass = ratio <= kTarget;
  std::printf("%s: %.3f s against %.3f s, ratio %.2f (target <= %.1f) %s\n", label, seconds, bound, ratio, kTarget,
              pass ? "PASS" : "ABOVE TARGET");
  return pass;
}

int run() {
  platform::ServerNetworkOverrides overrides;
  overrides.hosts["localhost"] = "127.0.0.1";
  const platform::SystemServerNetwork network(overrides);
  const platform::SystemClock clock;
  const servers::Servers servers{clock, network};

  std::vector<std::unique_ptr<StatusServer>> answering;
  std::vector<std::string> addresses;
  for (int i = 0; i < kServers; ++i) {
    answering.push_back(std::make_unique<StatusServer>(answer_after(milliseconds(100))));
    addresses.push_back(address_of(*answering.back()));
  }

  std::vector<double> rounds;
  for (int i = 0; i < kRuns; ++i) {
    double seconds = 0;
    if (!timed_ping(servers, addresses, kServers, seconds)) {
      std::fprintf(stderr, "a loopback server did not answer\n");
      return 1;
    }
    rounds.push_back(seconds);
  }
  const bool all_answering = report("50 servers answering after 100 ms", median(rounds), 0.7);

  const std::string reply = testing::status_reply(kStatus);
  const StatusServer trickling([&reply](platform::LoopbackConnection& connection, StatusServer& self) {
    StatusServer::trickle(connection, self, reply, milliseconds(1000));
  });
  addresses.back() = address_of(trickling);
  double seconds = 0;
  if (!timed_ping(servers, addresses, kServers - 1, seconds)) {
    std::fprintf(stderr, "the trickling server was not cut off, or another did not answer\n");
    return 1;
  }
  const bool trickle_cut = report("49 servers and one trickling", seconds, 10.0);
  return all_answering && trickle_cut ? 0 : 1;
}

}  // namespace

int main() { return run(); }
