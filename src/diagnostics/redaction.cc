#include "diagnostics/redaction.h"

namespace tolm::diagnostics {

std::string redact_text(std::string_view text, const std::vector<std::string>& secrets) {
  std::string result(text);
  for (const std::string& secret : secrets) {
    if (secret.size() < 3) continue;
    std::string replaced;
    size_t from = 0;
    for (size_t at = result.find(secret); at != std::string::npos; at = result.find(secret, from)) {
      replaced.append(result, from, at - from);
      replaced += kRedacted;
      from = at + secret.size();
    }
    replaced.append(result, from, std::string::npos);
    result = std::move(replaced);
  }
  return result;
}

}  // namespace tolm::diagnostics
