// The version reader and the range matcher: the input's first line is a range, the rest a version
// (the whole input is also read as a version, and the first line as a JSON value of ranges). A
// version that reads must order equal to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/json_reader.h"
#include "fuzz_input.h"
#include "imports/version_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolm::imports;
  const std::string_view text = tolm::fuzz::as_text(data, size);
  const size_t line = text.find('\n');
  const std::string_view range = text.substr(0, line);
  const std::string_view version = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
  (void)version_matches_range(range, version);
  if (const std::optional<Version> parsed = parse_version_parts(text)) {
    if ((*parsed <=> *parsed) != 0 || !(*parsed == *parsed)) std::abort();
  }
  if (const std::optional<nlohmann::json> value = tolm::parse_json(range)) (void)json_version_matches(*value, version);
  return 0;
}
