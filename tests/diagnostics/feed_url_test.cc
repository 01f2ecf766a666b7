// The address check shared by the known-issues feed and the self-update feed.
#include "diagnostics/feed_url.h"

#include <gtest/gtest.h>

namespace tolm::diagnostics {
namespace {

TEST(CheckFeedUrl, AnswersTheParsedHttpsAddressOrOneOfTwoMessages) {
  const struct Case {
    const char* text;
    const char* answer;  // the parsed address's text, or the message
  } cases[] = {
      {"https://feed.example/issues.json", "https://feed.example/issues.json"},
      {"HTTPS://Feed.Example:8443/a?b=1", "https://feed.example:8443/a?b=1"},
      {"https://127.0.0.1/x", "https://127.0.0.1/x"},
      {"", "Feed URL is not configured."},
      {"feed.example/issues.json", "Feed URL is not configured."},
      {"/issues.json", "Feed URL is not configured."},
      {"https://", "Feed URL is not configured."},
      {" https://feed.example/", "Feed URL is not configured."},
      {"http://feed.example/issues.json", "Feed must use HTTPS."},
      {"ftp://feed.example/issues.json", "Feed must use HTTPS."},
      {"https://user@feed.example/issues.json", "Feed must use HTTPS."},
      {"https://:secret@feed.example/issues.json", "Feed must use HTTPS."},
      {"https://user:secret@feed.example/issues.json", "Feed must use HTTPS."},
  };
  for (const Case& c : cases) {
    const Result<network::Url> url = check_feed_url(c.text);
    EXPECT_EQ(url ? url->text() : url.error(), c.answer) << c.text;
  }
}

}  // namespace
}  // namespace tolm::diagnostics
