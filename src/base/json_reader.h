// The one reader of JSON text that comes from outside the program's own strict files: network
// replies, files other programs or users may have placed in the data directory, messages from
// the page. It parses as nlohmann's parser does and also refuses a document nested deeper than
// kMaxJsonNesting, before the value is built: every later walk over a value (copy, compare,
// serialise) recurses once per level, and a hostile document of 100,000 levels would overflow
// the stack. Plain function without state; any thread may call it.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tolm {

// Arrays and objects nested deeper than this make the document unreadable.
inline constexpr size_t kMaxJsonNesting = 512;

// The value of `text`, one JSON document; none when it is not well-formed JSON or nests deeper
// than kMaxJsonNesting. Each caller answers none with its own text for an invalid document.
std::optional<nlohmann::json> parse_json(std::string_view text);

// What parse_json found, for a caller that treats a document too deep to read apart from one
// that is not JSON: `value` is none for either, `too_deep` is true only for the second.
struct ParsedJson {
  std::optional<nlohmann::json> value;
  bool too_deep = false;
};
ParsedJson parse_json_document(std::string_view text);

}  // namespace tolm
