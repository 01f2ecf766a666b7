// Versions and the range expressions that mod metadata carries: a version text read strictly by
// Semantic Versioning 2.0.0 (after the short forms "1.20" and "1.19-" are filled out), their
// order, and whether a version satisfies a range such as ">=1.20 <1.21" or "1.20.x". A text that
// does not read as a version only narrows what can match; nothing here fails. Pure; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::imports {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::string build;                     // the text after "+"; empty for none

  bool operator==(const Version&) const = default;
};

// Major, minor and patch numerically; then pre-release precedence (none ranks above any, numeric
// identifiers numerically and below alphanumeric ones, a shorter list of equal identifiers below
// a longer one); then build metadata: none below any, two texts by their bytes.
std::strong_ordering operator<=>(const Version& a, const Version& b);

// The version that `text` reads as: the part before its first "-" gains ".0" until it holds two
// dots, an empty part after the "-" becomes "0" ("1.19-" reads as 1.19.0-0), and the result must
// then be strict Semantic Versioning 2.0.0 (numbers without leading zeros that fit in 64 bits).
// None otherwise: "23w13a", "1.20.1.2", "1.02".
std::optional<Version> parse_version_parts(std::string_view text);

// True when `version` passes every term of `range`. Terms are parted by Unicode white space; no
// term at all passes. A term is "*", or an operator (">=", "<=", "<", ">", "=", "^", "~"; "="
// when none is written) and an operand. An operand with "*" or a part "x"/"X" is a wildcard,
// allowed only with "=", matching major, minor and patch part by part (a fourth number fails, a
// fourth non-number is skipped). Otherwise both texts are read with parse_version_parts and
// compared; when either does not read, "=", ">=" and "<=" pass only for the same bytes.
bool version_matches_range(std::string_view range, std::string_view version);

// A JSON text by version_matches_range; an array when any element passes by this same rule
// (nested arrays are searched; an empty one fails); any other value fails.
bool json_version_matches(const nlohmann::json& value, std::string_view version);

}  // namespace tolm::imports
