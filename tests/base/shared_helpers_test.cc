// The small helpers every module shares: percent decoding, texts with placeholders, saturating
// sums and JSON members read as null when absent.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/base.h"

namespace tolm {
namespace {
using nlohmann::json;

// percent_decode and form_decode copy an escape they can't read and go on, while the strict form
// gives up on the whole text. Decoding is a single pass: %2541 becomes %41 and not A, and in %%41
// the first percent sign stands while the escape after it is read.
TEST(PercentDecoding, EachSourceReadsABrokenEscapeItsOwnWay) {
  struct Case {
    std::string text;
    std::string plain;                  // percent_decode
    // A plain plus sign becomes a space here, but one decoded from %2B stays a plus.
    std::string form;                   // form_decode
    std::optional<std::string> strict;  // strict_percent_decode
  };
  for (const Case& c : std::vector<Case>{
           {"", "", "", ""},
           {"a%41b", "aAb", "aAb", "aAb"},
           {"%4a%4A%e9", "JJ\xE9", "JJ\xE9", "JJ\xE9"},
           {"%00", std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0')},
           {"a+b%2B", "a+b+", "a b+", "a+b+"},
           {"100%", "100%", "100%", std::nullopt},
           {"%4", "%4", "%4", std::nullopt},
           {"x%4", "x%4", "x%4", std::nullopt},
           {"%zz", "%zz", "%zz", std::nullopt},
           {"%4g", "%4g", "%4g", std::nullopt},
           {"%%41", "%A", "%A", std::nullopt},
           {"%2541", "%41", "%41", "%41"},
       }) {
    EXPECT_EQ(percent_decode(c.text), c.plain) << c.text;
    EXPECT_EQ(form_decode(c.text), c.form) << c.text;
    EXPECT_EQ(strict_percent_decode(c.text), c.strict) << c.text;
  }
}

TEST(PercentDecoding, StrictDecodingStopsAtItsLimit) {
  // The limit counts decoded bytes, not characters of the text: AB takes six characters to write
  // here.
  EXPECT_EQ(strict_percent_decode("%41%42%43", 2), "AB");
  EXPECT_EQ(strict_percent_decode("abc", 0), "");
  // What lies past the limit is never read, a broken escape included.
  EXPECT_EQ(strict_percent_decode("ab%zz", 2), "ab");
  // One byte is out and the limit is two, so the broken escape is still reached and fails the
  // text.
  EXPECT_EQ(strict_percent_decode("a%zz", 2), std::nullopt);
}

TEST(PercentDecoding, HexValueOfEitherCase) {
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('F'), 15);
  // Slash, colon, at sign and backquote are ASCII neighbours of the digit and letter ranges, where
  // a bound off by one would show.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '%'}) EXPECT_EQ(hex_value(c), -1) << c;
}

TEST(Fill, PlaceholdersTakeTheirValuesAndTheRestStandsAsWritten) {
  EXPECT_EQ(fill("Two files provide {}.", {"Sodium"}), "Two files provide Sodium.");
  EXPECT_EQ(fill("{} and {} both declare", {"a.jar", "b.jar"}), "a.jar and b.jar both declare");
  // Numbered placeholders count from 0 and may repeat.
  EXPECT_EQ(fill("{0} needs {1}{2}. Add {1}, or disable {0}.", {"Iris", "Sodium", " 0.5"}),
            "Iris needs Sodium 0.5. Add Sodium, or disable Iris.");
  EXPECT_EQ(fill("no placeholders", {"x"}), "no placeholders");
  // Once the values are used up, later placeholders stay as written, as does an index past the end
  // such as {3} below.
  EXPECT_EQ(fill("{} {} {}", {"a"}), "a {} {}");
  EXPECT_EQ(fill("{}", {}), "{}");
  EXPECT_EQ(fill("{3} {0}", {"a"}), "{3} a");
  EXPECT_EQ(fill("{x} { {1 }", {"a", "b"}), "{x} { {1 }");
  EXPECT_EQ(fill("ends {", {"a"}), "ends {");
  // A value is put in as it is, never read for placeholders of its own.
  EXPECT_EQ(fill("{} {}", {"{}", "b"}), "{} b");
  EXPECT_EQ(fill("{0}{0}", {"{0}"}), "{0}{0}");
}

TEST(SaturatingAdd, StopsAtTheLargestValue) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(saturating_add(0, 0), 0U);
  EXPECT_EQ(saturating_add(2, 3), 5U);
  EXPECT_EQ(saturating_add(kMost - 1, 1), kMost);
  // The true sum is one past the largest value and would wrap to 0 in plain unsigned arithmetic.
  EXPECT_EQ(saturating_add(kMost - 1, 2), kMost);
  EXPECT_EQ(saturating_add(1, kMost), kMost);
  EXPECT_EQ(saturating_add(kMost, kMost), kMost);
  EXPECT_EQ(saturating_add(uint64_t{1} << 63, uint64_t{1} << 63), kMost);
}

TEST(JsonMembers, AMissingMemberOrANonObjectReadsAsNull) {
  const json object = {{"a", 1}, {"n", nullptr}, {"o", {{"b", "c"}}}};
  EXPECT_EQ(json_member_or_null(object, "a"), json(1));
  EXPECT_EQ(json_member_or_null(object, "o"), json({{"b", "c"}}));
  // A member set to null and a missing one read alike, so the result can't tell a caller which it
  // was.
  EXPECT_EQ(json_member_or_null(object, "n"), json(nullptr));
  EXPECT_EQ(json_member_or_null(object, "missing"), json(nullptr));
  EXPECT_EQ(json_member_or_null(object, "A"), json(nullptr));
  // The library's own at() would throw on these, as none of them is an object.
  for (const json& other : {json::array({1}), json("a"), json(1), json(nullptr)}) {
    EXPECT_EQ(json_member_or_null(other, "a"), json(nullptr)) << other.dump();
  }
}

}  // namespace
}  // namespace tolm
