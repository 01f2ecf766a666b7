// The server address parser and the canonical form of what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_input.h"
#include "servers/servers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tolm::fuzz::as_text(data, size);
  const tolm::Result<tolm::servers::ServerAddress> parsed = tolm::servers::parse_server_address(text);
  if (parsed.ok()) {
    // The canonical form reads back as the same address.
    const tolm::Result<tolm::servers::ServerAddress> again =
        tolm::servers::parse_server_address(tolm::servers::canonical_address(*parsed));
    if (!again.ok() || !(*again == *parsed)) std::abort();
  }
  return 0;
}
