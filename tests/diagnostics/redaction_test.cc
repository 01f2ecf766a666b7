// The known-secrets redaction of texts that carry a launch's data out of memory.
#include "diagnostics/redaction.h"

#include <gtest/gtest.h>

namespace tolm::diagnostics {
namespace {

TEST(RedactText, KnownSecretsOfThreeOrMoreBytes) {
  EXPECT_EQ(redact_text("--accessToken tok123 --username Steve, Steve!", {{"tok123"}, {"Steve"}}),
            "--accessToken [REDACTED] --username [REDACTED], [REDACTED]!");
  // An offline profile's token "0" and a two-letter name would garble every number and word.
  EXPECT_EQ(redact_text("--accessToken 0 --username Al 2048", {{"0"}, {"Al"}}), "--accessToken 0 --username Al 2048");
  EXPECT_EQ(redact_text("abc", {{"abc"}, {}}), "[REDACTED]");
  EXPECT_EQ(redact_text("abc", {{}, {"abc"}}), "[REDACTED]");
  EXPECT_EQ(redact_text("", {{"secret"}, {"name"}}), "");
  EXPECT_EQ(redact_text("aaaa", {{"aa"}, {"aa"}}), "aaaa");
  EXPECT_EQ(redact_text("aaaaaa", {{"aaa"}, {}}), "[REDACTED][REDACTED]");
  EXPECT_EQ(redact_text("no secrets here", {}), "no secrets here");
}

// A token is hidden wherever it stands, so a text that glues it to other characters (a URL
// query, percent-encoding) still loses it.
TEST(RedactText, ValuesAreHiddenInsideWords) {
  EXPECT_EQ(redact_text("t=%3Dtok123abc&x", {{"tok123"}, {}}), "t=%3D[REDACTED]abc&x");
  EXPECT_EQ(redact_text("a.tok123.b", {{"tok123"}, {}}), "a.[REDACTED].b");
}

TEST(RedactText, NamesAreHiddenAsWholeWordsOnly) {
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"java", "[REDACTED]"},
      {"Setting user: java", "Setting user: [REDACTED]"},
      {"--username java --version 1.20", "--username [REDACTED] --version 1.20"},
      {R"({"java": "/opt/java"})", R"({"[REDACTED]": "/opt/[REDACTED]"})"},
      {"player java.", "player [REDACTED]."},
      {"(java), [java] 'java' java-17 /java/", "([REDACTED]), [[REDACTED]] '[REDACTED]' [REDACTED]-17 /[REDACTED]/"},
      // Joined to a word: another word that holds the name.
      {"java.lang.OutOfMemoryError", "java.lang.OutOfMemoryError"},
      {"at org.java.Main", "at org.java.Main"},
      {"javac javaw myjava java_home java2 2java _java", "javac javaw myjava java_home java2 2java _java"},
      {"-Djava.library.path=/x", "-Djava.library.path=/x"},
      {"javajava java", "javajava [REDACTED]"},
      {"..java.. .java", "..[REDACTED].. .[REDACTED]"},
      {"Java JAVA", "Java JAVA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, {{}, {"java"}}), c.expected) << c.text;
  }
  EXPECT_EQ(redact_text("Steve_2 Steve_2. Steve_2x", {{}, {"Steve_2"}}), "[REDACTED] [REDACTED]. Steve_2x");
}

}  // namespace
}  // namespace tolm::diagnostics
