/*
 * Checks which rules apply to an operating system and which natives download a library offers it.
 * The systems are fixed values passed in as arguments, so the Windows answers can be checked on a
 * Linux machine, and only the last test asks the real host. Rules that are malformed or cannot be
 * evaluated must still give a yes or no, and one test guards against a version pattern that would
 * keep a matcher busy without end.
 */
#include "catalog/version_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tolm::catalog {
namespace {
using Json = nlohmann::json;
using platform::OperatingSystem;

// The version is written as a kernel release, so "^6\.1\." finds it and misses the "10.0" below.
// Both systems have the same arch, which leaves only the name and the version to tell them apart.
const OperatingSystem kRulesLinux{"linux", "x86_64", "6.1.0-18-amd64"};
const OperatingSystem kRulesWindows{"windows", "x86_64", "10.0"};

// Without a list everything is allowed, but with one the answer starts as no, so an empty list
// refuses. A matching allow turns it to yes and a later matching disallow turns it back: "allow,
// then disallow windows" ends as no on Windows, while on Linux the second rule does not match and
// the yes stands.
TEST(VersionRules, OneTableOnLinuxAndWindows) {
  // The lookahead case needs the longer raw string delimiter because its pattern contains )" and
  // would end a plain raw string early.
  struct Case {
    const char* name;
    Json rules;  // the "rules" member; null when absent
    bool linux;
    bool windows;
  } cases[] = {
      {"no rules member", nullptr, true, true},
      {"a value that is not a list", Json::object(), true, true},
      {"an empty list", Json::array(), false, false},
      {"allow, then disallow osx", R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])"_json, true,
       true},
      {"allow osx only", R"([{"action":"allow","os":{"name":"osx"}}])"_json, false, false},
      {"allow linux", R"([{"action":"allow","os":{"name":"linux"}}])"_json, true, false},
      {"allow windows", R"([{"action":"allow","os":{"name":"windows"}}])"_json, false, true},
      {"allow, then disallow windows", R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])"_json,
       true, false},
      {"an action other than exactly allow", R"([{"action":"Allow"}])"_json, false, false},
      {"arch x86", R"([{"action":"allow","os":{"arch":"x86"}}])"_json, false, false},
      {"arch amd64 names the 64-bit PC", R"([{"action":"allow","os":{"arch":"amd64"}}])"_json, true, true},
      {"arch x86_64", R"([{"action":"allow","os":{"arch":"x86_64"}}])"_json, true, true},
      {"a non-text arch is no condition", R"([{"action":"allow","os":{"arch":64}}])"_json, true, true},
      {"windows version 10", R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])"_json, false, true},
      {"windows version 6", R"([{"action":"allow","os":{"name":"windows","version":"^6\\."}}])"_json, false, false},
      {"a version found inside the kernel release", R"([{"action":"allow","os":{"version":"^6\\.1\\."}}])"_json, true,
       false},
      {"a version pattern that does not compile", R"([{"action":"allow","os":{"version":"(10"}}])"_json, false, false},
      {"a lookahead, which RE2 refuses, never matches", R"-([{"action":"allow","os":{"version":"^(?=10)"}}])-"_json,
       false, false},
      {"a true feature flag", R"([{"action":"allow","features":{"is_demo_user":true}}])"_json, false, false},
      {"a false feature flag", R"([{"action":"allow","features":{"has_custom_resolution":false}}])"_json, true, true},
      {"a feature flag that is not a boolean", R"([{"action":"allow","features":{"is_quick_play":"yes"}}])"_json, false,
       false},
      {"a disallow for a true feature does not apply",
       R"([{"action":"allow"},{"action":"disallow","features":{"is_demo_user":true}}])"_json, true, true},
  };
  // The feature cases treat every feature as switched off. A rule asking for true does not match,
  // one asking for false does, and a value that is not a boolean does not match either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rule_matches(c.rules, kRulesLinux), c.linux);
    EXPECT_EQ(rule_matches(c.rules, kRulesWindows), c.windows);
  }
}

// Nested lazy stars that backtracking matchers try in exponentially many ways before they find
// the trailing "x" missing. The rule runs on a thread of its own, so a matcher that hangs fails
// the test at the deadline instead of holding the whole run.
TEST(VersionRules, ACraftedVersionPatternEndsWithoutAMatch) {
  // The $ demands the end of the text and the x one more character after it, so no version can
  // match and the only right answer is no.
  std::string pattern = "^";
  for (int i = 0; i < 24; ++i) pattern += "(.*?)*";
  pattern += "$x";
  const Json rules = Json::array({{{"action", "allow"}, {"os", {{"version", pattern}}}}});
  // A longer text gives a backtracking matcher more ways to split it among the 24 groups.
  const OperatingSystem os{"linux", "x86_64", "6.1.0-18-amd64-with-a-long-kernel-release-name"};
  // Shared with the thread, which may outlive this test when the deadline passes. For the same
  // reason the lambda copies the rules and the system; references to locals would dangle.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> matched = answer->get_future();
  // Detached because joining would wait for the very matcher that hangs.
  std::thread([rules, os, answer] { answer->set_value(rule_matches(rules, os)); }).detach();
  // Has to be an ASSERT: it leaves the test on a timeout, whereas going on to get() would block
  // until the thread answered.
  ASSERT_EQ(matched.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(matched.get());
}

// The system's entry under "natives" names the classifier, with ${arch} replaced by 64. If that
// classifier is absent on Linux, natives-linux is tried and then natives-linux-64. Without a
// usable "natives" entry for the system there is no fallback, even when a fitting classifier
// exists.
TEST(VersionRules, NativesComeFromTheSystemsClassifier) {
  // Each entry has a different path, so the comparison shows which classifier was picked.
  const Json entry_linux = {{"path", "l.jar"}};
  const Json entry_windows = {{"path", "w64.jar"}};
  const Json entry_linux_64 = {{"path", "l64.jar"}};
  struct Case {
    const char* name;
    Json library;
    // A reference, so it must be bound to something that outlives the table, as the two constants
    // at namespace scope do.
    const OperatingSystem& os;
    const Json* expected;  // nullptr: no natives
  } cases[] = {
      {"the classifier natives.linux names",
       {{"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
        {"downloads", {{"classifiers", {{"natives-linux", entry_linux}, {"natives-windows-64", entry_windows}}}}}},
       kRulesLinux,
       &entry_linux},
      {"${arch} read as 64",
       {{"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
        {"downloads", {{"classifiers", {{"natives-linux", entry_linux}, {"natives-windows-64", entry_windows}}}}}},
       kRulesWindows,
       &entry_windows},
      {"a named classifier that is missing falls back to natives-linux",
       {{"natives", {{"linux", "natives-linux-arm"}}},
        {"downloads", {{"classifiers", {{"natives-linux", entry_linux}, {"natives-linux-64", entry_linux_64}}}}}},
       kRulesLinux,
       &entry_linux},
      {"classifiers that are null count as absent",
       {{"natives", {{"linux", "natives-linux-${arch}"}}},
        {"downloads", {{"classifiers", {{"natives-linux-64", nullptr}, {"natives-linux", nullptr}}}}}},
       kRulesLinux,
       nullptr},
      {"natives-linux-64 when it is the only one",
       {{"natives", {{"linux", "natives-x"}}},
        {"downloads", {{"classifiers", {{"natives-linux-64", entry_linux_64}}}}}},
       kRulesLinux,
       &entry_linux_64},
      {"no natives for this system, though its classifier is there",
       {{"natives", {{"windows", "natives-windows"}}},
        {"downloads", {{"classifiers", {{"natives-linux", entry_linux}}}}}},
       kRulesLinux,
       nullptr},
      {"a natives name that is not text",
       {{"natives", {{"linux", 1}}}, {"downloads", {{"classifiers", {{"natives-linux", entry_linux}}}}}},
       kRulesLinux,
       nullptr},
      {"no classifiers",
       {{"natives", {{"linux", "natives-linux"}}}, {"downloads", {{"artifact", entry_linux}}}},
       kRulesLinux,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json* found = native_download(c.library, c.os);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // Compares contents and not addresses, because the library document holds its own copies of
      // the entries.
      EXPECT_EQ(*found, *c.expected);
    }
  }
}

// Needs a Linux machine. The arch and the version differ from host to host, so they are only
// required to be present.
TEST(VersionRules, TheHostIsLinuxWithTheKernelsNames) {
  const OperatingSystem host = platform::host_operating_system();
  EXPECT_EQ(host.name, "linux");
  EXPECT_FALSE(host.arch.empty());
  EXPECT_FALSE(host.version.empty());
  // A 64-bit PC host meets the rules metadata writes for one.
  if (host.arch == "x86_64") {
    // The kernel says "x86_64" where the rule says "amd64", so this holds only if the two names
    // are treated as one. Hosts of another architecture skip the check.
    EXPECT_TRUE(rule_matches(R"([{"action":"allow","os":{"arch":"amd64"}}])"_json, host));
  }
}

}  // namespace
}  // namespace tolm::catalog
