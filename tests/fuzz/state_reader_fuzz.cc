// The strict reader of state.json on any text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "model/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tolm::model::deserialize_data(tolm::fuzz::as_text(data, size));
  return 0;
}
