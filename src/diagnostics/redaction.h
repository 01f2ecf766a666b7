// Redaction of the secrets a text may carry out of memory: a launch's access token and player
// name in its logged output, its recorded arguments and its messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolm::diagnostics {

inline constexpr const char* kRedacted = "[REDACTED]";

// The values a caller knows to be sensitive in a text.
struct KnownSecrets {
  // Hidden wherever they occur, also inside a longer word (an access token).
  std::vector<std::string> values;
  // Hidden where they stand as whole words only (players' names): an occurrence joined to an
  // ASCII letter, digit or '_', or to a '.' that has one of those on its other side, is part of
  // another word ("java" in "javac", "java.lang" or "org.java") and stays.
  std::vector<std::string> names;
};

// A copy of `text` in which every occurrence of each known secret of three or more bytes is
// replaced by "[REDACTED]", the values first and then the names, each in list order and each on
// the result of the one before; shorter secrets (an offline profile's token "0") are left alone,
// since hiding them would garble the text without protecting anything. Occurrences are found
// left to right without overlap, letter case mattering. Never fails; pure.
std::string redact_text(std::string_view text, const KnownSecrets& secrets);

}  // namespace tolm::diagnostics
