#include "support/network_seam.h"

#include <mutex>
#include <optional>

// Referenced from the link options of tolm_network_seam_test, so that every test program pulls in
// this file and its definition of connection_seam() replaces the program's weak one.
extern "C" {
extern const int tolm_network_test_seam;
const int tolm_network_test_seam = 1;
}

namespace tolm {
namespace {

std::mutex seam_mutex;
std::optional<network::ConnectionSeam> seam_value;  // guarded by seam_mutex

}  // namespace

namespace network {

ConnectionSeam connection_seam() {
  std::lock_guard lock(seam_mutex);
  if (seam_value) return *seam_value;
  return ConnectionSeam{{"::127.0.0.1:1"}, ""};
}

}  // namespace network

namespace testing {

void set_connection_seam(network::ConnectionSeam seam) {
  std::lock_guard lock(seam_mutex);
  seam_value = std::move(seam);
}

void reset_connection_seam() {
  std::lock_guard lock(seam_mutex);
  seam_value.reset();
}

}  // namespace testing
}  // namespace tolm
