// tolm-automated: the desktop program as a player runs it (its window, page, bridge, keyring and
// dispatcher), built for the real-window tests only and never installed. It differs from the
// program in two things it links: the tests' connection seam, so that its HTTPS clients reach the
// loopback fakes, and the desktop's automation, so that WebKit's WebDriver (WebKitWebDriver)
// drives its window.
//
//   tolm-automated [--connect-to HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT]... [--cafile FILE]
//
// Without options every connection goes to a closed loopback port. Exits as the program does, or
// with 2 after a usage text for options it does not know.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/setup_app.h"
#include "lib/startup.h"
#include "network/connection_seam.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/secret_store.h"
#include "platform/linux/system_clock.h"
#include "support/network_seam.h"

namespace {

constexpr const char* kUsage =
    "usage: tolm-automated [--connect-to HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT]... [--cafile FILE]";

}  // namespace

int main(int argc, char** argv) {
  tolm::network::ConnectionSeam seam;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc || (option != "--connect-to" && option != "--cafile")) {
      std::cerr << kUsage << '\n';
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--connect-to") {
      seam.connect_to.push_back(value);
    } else {
      seam.ca_file = value;
    }
  }
  if (!seam.connect_to.empty() || !seam.ca_file.empty()) tolm::testing::set_connection_seam(seam);
  tolm::lib::RunOptions options;
  options.setup = tolm::lib::program_setup(
      tolm::model::folder_variables_from_environment(), std::make_shared<tolm::platform::SecretServiceStore>(),
      std::make_shared<tolm::platform::SystemClock>(), std::make_shared<tolm::platform::LinuxFileSystem>());
  return tolm::lib::run(options);
}
