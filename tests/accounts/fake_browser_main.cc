// The browser the desktop starts in the real-components test: the default https handler of the
// test's own XDG folders. It plays FakeBrowserShell's callback against the address it is given,
// reaching the test's fake services through the seam the test names in its environment, and
// exits 0 when the address had every parameter and the listener answered.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fake_browser.h"
#include "support/network_seam.h"

int main(int argc, char** argv) {
  const char* connect_to = std::getenv("TOLM_FAKE_BROWSER_CONNECT_TO");
  const char* ca_file = std::getenv("TOLM_FAKE_BROWSER_CA");
  if (argc != 2 || connect_to == nullptr || ca_file == nullptr) return 2;
  tolm::testing::set_connection_seam({{connect_to}, ca_file});
  tolm::testing::FakeBrowserShell browser;
  if (!browser.open_uri(argv[1]).ok() || !browser.wait_until_done()) return 3;
  for (const std::string& problem : browser.problems()) std::fprintf(stderr, "fake browser: %s\n", problem.c_str());
  const auto visits = browser.visits();
  const bool answered = visits.size() == 1 && visits[0].reply.starts_with("HTTP/1.1 200 OK\r\n");
  return browser.problems().empty() && answered ? 0 : 1;
}
