// The reader of JSON replies from the network services, and a walk over what it accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "network/fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolm::Result<nlohmann::json> value = tolm::network::parse_json_body(tolm::fuzz::as_text(data, size));
  if (value.ok()) (void)value->dump();
  return 0;
}
