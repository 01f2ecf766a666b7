// The known-secrets redaction of texts that carry a launch's data out of memory.
#include "diagnostics/redaction.h"

#include <gtest/gtest.h>

namespace tolm::diagnostics {
namespace {

TEST(RedactText, KnownSecretsOfThreeOrMoreBytes) {
  EXPECT_EQ(redact_text("--accessToken tok123 --username Steve, Steve!", {"tok123", "Steve"}),
            "--accessToken [REDACTED] --username [REDACTED], [REDACTED]!");
  // An offline profile's token "0" and a two-letter name would garble every number and word.
  EXPECT_EQ(redact_text("--accessToken 0 --username Al 2048", {"0", "Al"}), "--accessToken 0 --username Al 2048");
  EXPECT_EQ(redact_text("abc", {"abc"}), "[REDACTED]");
  EXPECT_EQ(redact_text("", {"secret"}), "");
  EXPECT_EQ(redact_text("aaaa", {"aa"}), "aaaa");
  EXPECT_EQ(redact_text("aaaaaa", {"aaa"}), "[REDACTED][REDACTED]");
  EXPECT_EQ(redact_text("no secrets here", {}), "no secrets here");
}

}  // namespace
}  // namespace tolm::diagnostics
