// Percent decoding of URL pieces ("%XX" escapes, RFC 3986) and of form values, where "+" is also
// a space. What to do with a "%" that is not followed by two hexadecimal digits differs by
// source: a link's path or a form keeps it as it stands; a data URL from another program is
// refused. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolm {

// The value of a hexadecimal digit of either case, -1 for any other character.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "%XX" as its byte; a "%" without two hexadecimal digits after it stays as it is.
std::string percent_decode(std::string_view text);

// The same for one name or value of a form: "+" is a space, then as percent_decode.
std::string form_decode(std::string_view text);

// Every "%XX" as its byte, stopping once `limit` bytes are out (so a long text costs no more
// than the limit); none when a "%" before that point lacks its two hexadecimal digits.
std::optional<std::string> strict_percent_decode(std::string_view text, size_t limit = std::string_view::npos);

}  // namespace tolm
