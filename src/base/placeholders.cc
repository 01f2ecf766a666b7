#include "base/placeholders.h"

namespace tolm {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  size_t next = 0;
  for (size_t at = 0; at < pattern.size(); ++at) {
    const std::string_view rest = pattern.substr(at);
    if (rest.starts_with("{}") && next < values.size()) {
      out += values.begin()[next++];
      ++at;
    } else if (rest.size() >= 3 && rest[0] == '{' && rest[1] >= '0' && rest[1] <= '9' && rest[2] == '}' &&
               static_cast<size_t>(rest[1] - '0') < values.size()) {
      out += values.begin()[rest[1] - '0'];
      at += 2;
    } else {
      out += pattern[at];
    }
  }
  return out;
}

}  // namespace tolm
