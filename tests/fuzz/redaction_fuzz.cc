// The redaction of texts of any bytes, with the input's first line as an extra value: the text
// read in stretches of lines must give what reading it at once gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/redaction.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tolm::fuzz::as_text(data, size);
  const std::string_view first = text.substr(0, text.find('\n'));
  const tolm::diagnostics::KnownSecrets secrets{{std::string(first)}, {std::string(first.substr(0, 4))}};
  for (const tolm::diagnostics::KnownSecrets& known : {tolm::diagnostics::KnownSecrets{}, secrets}) {
    if (tolm::diagnostics::redact_text(text, known) != tolm::diagnostics::redact_text_at_once(text, known)) {
      __builtin_trap();
    }
  }
  return 0;
}
