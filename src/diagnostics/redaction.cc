#include "diagnostics/redaction.h"

namespace tolm::diagnostics {
namespace {

constexpr size_t kShortestSecret = 3;

bool word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the occurrence at [at, end) of `text` continues a word on either side.
bool joined(std::string_view text, size_t at, size_t end) {
  if (at > 0) {
    const char before = text[at - 1];
    if (word_character(before) || (before == '.' && at > 1 && word_character(text[at - 2]))) return true;
  }
  if (end < text.size()) {
    const char after = text[end];
    if (word_character(after) || (after == '.' && end + 1 < text.size() && word_character(text[end + 1]))) return true;
  }
  return false;
}

std::string replace_occurrences(const std::string& text, const std::string& secret, bool whole_words) {
  std::string replaced;
  size_t copied = 0;
  size_t from = 0;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, from)) {
    const size_t end = at + secret.size();
    if (whole_words && joined(text, at, end)) {
      from = at + 1;
      continue;
    }
    replaced.append(text, copied, at - copied);
    replaced += kRedacted;
    copied = from = end;
  }
  replaced.append(text, copied, std::string::npos);
  return replaced;
}

}  // namespace

std::string redact_text(std::string_view text, const KnownSecrets& secrets) {
  std::string result(text);
  for (const std::string& value : secrets.values) {
    if (value.size() >= kShortestSecret) result = replace_occurrences(result, value, false);
  }
  for (const std::string& name : secrets.names) {
    if (name.size() >= kShortestSecret) result = replace_occurrences(result, name, true);
  }
  return result;
}

}  // namespace tolm::diagnostics
