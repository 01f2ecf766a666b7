// The public root certificates the program trusts, built into it from the build machine's CA
// bundle (Debian's ca-certificates), so no certificate store of the machine it runs on counts.
#pragma once

#include <string_view>

namespace tolm::network {

// The bundle as PEM text.
std::string_view embedded_root_certificates();

}  // namespace tolm::network
