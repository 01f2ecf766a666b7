// The reading of a server's status reply: the packet, the status JSON and its chat component.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "servers/server_ping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tolm::fuzz::as_text(data, size);
  size_t position = 0;
  (void)tolm::servers::read_varint(bytes, position);
  const tolm::Result<nlohmann::json> status = tolm::servers::read_status_packet(bytes);
  if (status.ok()) {
    (void)tolm::servers::status_fields(*status);
    (void)tolm::servers::flatten_chat_component(*status);
  }
  return 0;
}
