// Redaction of the secrets a text may carry out of memory: a launch's access token and player
// name in its logged output, its recorded arguments and its messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolm::diagnostics {

inline constexpr const char* kRedacted = "[REDACTED]";

// A copy of `text` in which every occurrence of each known secret of three or more bytes is
// replaced by "[REDACTED]", in list order; shorter secrets (an offline profile's token "0") are
// left alone, since hiding them would garble the text without protecting anything. Never fails;
// pure.
std::string redact_text(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace tolm::diagnostics
