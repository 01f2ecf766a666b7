// The strict reader of an install receipt (install.json) on any text.
#include <cstddef>
#include <cstdint>

#include "engine/receipt.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tolm::engine::deserialize_plan(tolm::fuzz::as_text(data, size));
  return 0;
}
