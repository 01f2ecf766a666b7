// Standard Base64 (RFC 4648's alphabet, "=" padding), as data URLs and the session service's
// properties carry it. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolm {

// The Base64 text of `bytes`, its last group padded with "=".
std::string encode_base64(std::string_view bytes);

// The bytes of Base64 text; none unless the whole text is Base64 with its padding, without white
// space or stray bits.
std::optional<std::string> decode_base64(std::string_view base64);

}  // namespace tolm
