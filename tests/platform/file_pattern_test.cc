#include "platform/linux/file_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace tolm::platform::desktop {
namespace {

TEST(FileDialogPattern, MatchesEachLetterInEitherCase) {
  struct Case {
    std::string extension;
    std::string pattern;
  };
  for (const Case& c : {
           Case{"png", "*.[pP][nN][gG]"},
           Case{"PNG", "*.[pP][nN][gG]"},
           Case{"mp3", "*.[mM][pP]3"},
           Case{"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
           Case{"", "*."},
       }) {
    EXPECT_EQ(any_case_pattern(c.extension), c.pattern) << c.extension;
  }
}

}  // namespace
}  // namespace tolm::platform::desktop
