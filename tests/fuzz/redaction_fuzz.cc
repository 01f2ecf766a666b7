// The redaction of texts of any bytes, with the input's first line as an extra value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/redaction.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tolm::fuzz::as_text(data, size);
  const std::string_view first = text.substr(0, text.find('\n'));
  (void)tolm::diagnostics::redact_text(text, {});
  (void)tolm::diagnostics::redact_text(text, {{std::string(first)}, {std::string(first.substr(0, 4))}});
  return 0;
}
