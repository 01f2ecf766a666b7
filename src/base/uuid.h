// Identifiers the program makes: UUID version 4 text, lower case, hyphenated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolm {

// A fresh random UUID version 4, e.g. "3f2b8c1e-9a4d-4e6f-b1c2-0d9e8f7a6b5c".
std::string new_uuid_v4();

// True when the text is a lower- or upper-case hyphenated UUID of any version.
bool is_uuid_text(std::string_view text);

// The 16 bytes of a UUID in its written order.
using UuidBytes = std::array<uint8_t, 16>;

// The bytes written hyphenated in lower case (8-4-4-4-12 hexadecimal digits).
std::string format_uuid(const UuidBytes& bytes);

// The bytes of a UUID written hyphenated or as 32 plain hexadecimal digits, in either letter
// case; nothing for any other text.
std::optional<UuidBytes> parse_uuid(std::string_view text);

}  // namespace tolm
