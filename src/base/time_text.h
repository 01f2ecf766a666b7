// Stored times: RFC 3339 text in UTC, always with the offset "+00:00" (never "Z"), and a
// fraction of a second only when it is not zero, with 3, 6 or 9 digits as its precision needs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolm {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-15T21:37:50+00:00", "2026-12-15T21:37:50.250+00:00", "...50.000001+00:00".
std::string format_rfc3339(SystemTime time);

// Parses RFC 3339 text with any offset ("Z" or ±hh:mm) and up to nine fraction digits.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

}  // namespace tolm
