// tolm-automated: the desktop program as a player runs it (its window, page, bridge, keyring and
// dispatcher), built for the real-window tests only and never installed. It differs from the
// program in two things it links: the tests' connection seam, so that its HTTPS clients reach the
// loopback fakes, and the desktop's automation, so that WebKit's WebDriver (WebKitWebDriver)
// drives its window. Its options also let the server pings look names up on loopback only.
//
//   tolm-automated [--connect-to HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT]... [--cafile FILE]
//                  [--name-server PORT] [--resolve HOST:ADDRESS]...
//
// Without options every connection goes to a closed loopback port, and the pings use the
// system's resolver. With --name-server or --resolve no server name leaves the machine: SRV
// queries go only to the DNS server on 127.0.0.1 at PORT, and a host resolves only to the numeric
// ADDRESS given for it (or as a numeric address itself). Exits as the program does, or with 2
// after a usage text for options it does not know.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/setup_app.h"
#include "lib/startup.h"
#include "network/connection_seam.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/secret_store.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/system_server_network.h"
#include "support/network_seam.h"

namespace {

constexpr const char* kUsage =
    "usage: tolm-automated [--connect-to HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT]... [--cafile FILE] "
    "[--name-server PORT] [--resolve HOST:ADDRESS]...";

// A port from 1 to 65535, or none.
std::optional<uint16_t> port_of(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Reads one option and its value into the seam or the lookups; false for anything it does not know.
bool take_option(std::string_view option, const std::string& value, tolm::network::ConnectionSeam& seam,
                 std::optional<tolm::platform::ServerNetworkOverrides>& lookups) {
  if (option == "--connect-to") {
    seam.connect_to.push_back(value);
    return true;
  }
  if (option == "--cafile") {
    seam.ca_file = value;
    return true;
  }
  if (option == "--name-server") {
    const std::optional<uint16_t> port = port_of(value);
    if (!port) return false;
    if (!lookups) lookups.emplace();
    lookups->name_server_port = port;
    return true;
  }
  if (option == "--resolve") {
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
    if (!lookups) lookups.emplace();
    lookups->hosts[value.substr(0, colon)] = value.substr(colon + 1);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tolm::network::ConnectionSeam seam;
  std::optional<tolm::platform::ServerNetworkOverrides> lookups;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc || !take_option(option, argv[i + 1], seam, lookups)) {
      std::cerr << kUsage << '\n';
      return 2;
    }
    ++i;
  }
  if (!seam.connect_to.empty() || !seam.ca_file.empty()) tolm::testing::set_connection_seam(seam);
  tolm::lib::RunOptions options;
  options.setup = tolm::lib::program_setup(tolm::model::folder_variables_from_environment(),
                                           std::make_shared<tolm::platform::SecretServiceStore>(),
                                           std::make_shared<tolm::platform::SystemClock>(),
                                           std::make_shared<tolm::platform::LinuxFileSystem>(), std::move(lookups));
  return tolm::lib::run(options);
}
