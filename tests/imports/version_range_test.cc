// Versions and ranges: the short forms filled out before the strict grammar, the order of
// pre-releases and build metadata, wildcards allowed only with "=", and texts that do not read as
// versions matching only themselves.
#include "imports/version_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolm::imports {
namespace {
using nlohmann::json;

Version version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch,
                std::vector<std::string> pre_release = {}, std::string build = {}) {
  return Version{major, minor, patch, std::move(pre_release), std::move(build)};
}

TEST(ParseVersionParts, ShortFormsAndTheStrictGrammar) {
  const struct {
    const char* text;
    std::optional<Version> expected;
  } cases[] = {
      {"1.20", version(1, 20, 0)},
      {"1", version(1, 0, 0)},
      {"1.19-", version(1, 19, 0, {"0"})},
      {"1.21-pre1", version(1, 21, 0, {"pre1"})},
      {"1.20.1+build.7", version(1, 20, 1, {}, "build.7")},
      {"1.0.0-rc.1+b-2", version(1, 0, 0, {"rc", "1"}, "b-2")},
      {"0.16.10", version(0, 16, 10)},
      {"18446744073709551615.0.0", version(UINT64_MAX, 0, 0)},
      {"1.02", std::nullopt},
      {"1.20.1.2", std::nullopt},
      {"18446744073709551616.0.0", std::nullopt},
      {"23w13a", std::nullopt},
      {"", std::nullopt},
      {"1.2.3-01", std::nullopt},    // a numeric pre-release identifier with a leading zero
      {"1.2.3-a..b", std::nullopt},  // an empty identifier
      {"1.2.3+", std::nullopt},
      {"1.2.3-é", std::nullopt},
      {"1.20+build", std::nullopt},  // the dots are counted before the "+" is seen
      {" 1.2.3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_parts(c.text), c.expected) << c.text;
}

TEST(ParseVersionParts, OrderOfVersions) {
  // Each version ranks below the next.
  const char* ascending[] = {"1.0.0-0",    "1.0.0-2", "1.0.0-10", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0",   "1.0.0+a",  "1.0.0+b",     "1.0.1",         "1.2.0",
                             "1.10.0",     "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const std::optional<Version> lower = parse_version_parts(ascending[i]);
    const std::optional<Version> higher = parse_version_parts(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
  }
  // Numeric identifiers beyond 64 bits still compare by value.
  EXPECT_LT(*parse_version_parts("1.0.0-99999999999999999999"), *parse_version_parts("1.0.0-100000000000000000000"));
}

TEST(VersionMatchesRange, Ranges) {
  const struct {
    const char* range;
    std::vector<const char*> pass;
    std::vector<const char*> fail;
  } cases[] = {
      {"", {"1.20", "23w13a"}, {}},
      {" \t ", {"1.20"}, {}},
      {"*", {"1.20", "23w13a", ""}, {}},
      {">=1.20 <1.21", {"1.20", "1.20.6", "1.21-pre1"}, {"1.21", "1.19.4", "23w13a"}},
      {">=1.20\u00a0<1.21", {"1.20.6"}, {"1.21"}},
      {">=1.20\u3000\u2003<1.21", {"1.20.6"}, {"1.21"}},
      {"1.20.x", {"1.20", "1.20.6", "1.20.6-rc1", "1.20.1+b"}, {"1.21", "23w13a"}},
      {"1.20.X", {"1.20", "1.20.6"}, {"1.21"}},
      {"1.20.*", {"1.20", "1.20.6"}, {"1.21"}},
      {"=1.20.x", {"1.20.2"}, {"1.21"}},
      {"1.*", {"1.0", "1.21.4"}, {"2.0"}},
      {"1.2*", {}, {"1.2", "1.20"}},  // "1.2*" is no number: a wildcard operand that fails at its place
      {"+1.20.x", {"1.20.1"}, {"1.21"}},
      {">=1.20.x", {}, {"1.20", "1.20.6", "1.21"}},
      {"~1.20.x", {}, {"1.20.1"}},
      {"1.20.1.x", {"1.20.1"}, {"1.20.2"}},
      {"1.20.x.foo", {"1.20.5"}, {"1.21"}},
      {"1.20.x.0", {}, {"1.20", "1.20.0"}},
      {"1.20.1.foo", {"1.20.1.foo"}, {"1.20.1"}},
      {"~1.20.1", {"1.20.4"}, {"1.21", "1.20.0"}},
      {"^1.20", {"1.21.4", "1.20"}, {"2.0", "1.19"}},
      {"<1.21", {"1.20.6", "1.21-pre1"}, {"1.21"}},
      {">1.20", {"1.20.1", "1.20.0+b"}, {"1.20", "1.20-rc1"}},
      {"<= 1.21", {}, {"1.20", "1.21"}},
      {"< 1.21", {}, {"1.0", "1.20", "1.21", "2.0", "23w13a"}},
      {"<", {}, {"1.20", ""}},
      {"=1.20.1", {"1.20.1"}, {"1.20.1+build", "1.20.1-rc1"}},
      {">=1.20.1", {"1.20.1+build", "1.20.1"}, {"1.20.1-rc1"}},
      {"23w13a", {"23w13a"}, {"23w13b", "1.20"}},
      {"=23w13a", {"23w13a"}, {}},
      {">=23w13a", {"23w13a"}, {"23w14a"}},
      {"<=23w13a", {"23w13a"}, {}},
      {">23w13a", {}, {"23w13a"}},
      {"<23w13a", {}, {"23w13a"}},
      {"^23w13a", {}, {"23w13a"}},
      {"~23w13a", {}, {"23w13a"}},
      {">=1.20", {}, {"23w13a"}},
      {"1.20.x", {}, {"23w13a"}},
  };
  for (const auto& c : cases) {
    for (const char* v : c.pass) EXPECT_TRUE(version_matches_range(c.range, v)) << '"' << c.range << "\" on " << v;
    for (const char* v : c.fail) EXPECT_FALSE(version_matches_range(c.range, v)) << '"' << c.range << "\" on " << v;
  }
}

TEST(JsonVersionMatches, TextsArraysAndOtherValues) {
  const struct {
    json value;
    const char* version;
    bool expected;
  } cases[] = {
      {">=1.20", "1.20.1", true},
      {json::array({"<1.0", ">=1.20"}), "1.20.1", true},
      {json::array({"<1.0", "1.19.x"}), "1.20.1", false},
      {json::array({json::array({json::array({"1.20.x"})})}), "1.20.1", true},
      {json::array(), "1.20.1", false},
      {json::array({5}), "1.20.1", false},
      {5, "5", false},
      {nullptr, "1.20.1", false},
      {json::object({{"a", "*"}}), "1.20.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_version_matches(c.value, c.version), c.expected) << c.value.dump();
}

TEST(JsonVersionMatches, DeeplyNestedArraysDoNotExhaustTheStack) {
  json nested = "*";
  for (int i = 0; i < 200'000; ++i) {
    json outer = json::array();
    outer.push_back(std::move(nested));
    nested = std::move(outer);
  }
  EXPECT_TRUE(json_version_matches(nested, "1.0"));
}

}  // namespace
}  // namespace tolm::imports
