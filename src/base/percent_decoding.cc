#include "base/percent_decoding.h"

#include <algorithm>

namespace tolm {
namespace {

struct Decoding {
  bool plus_is_space = false;
  bool refuse_broken = false;
  size_t limit = std::string_view::npos;
};

std::optional<std::string> decode(std::string_view text, Decoding how) {
  std::string out;
  out.reserve(std::min(text.size(), how.limit));
  for (size_t i = 0; i < text.size() && out.size() < how.limit; ++i) {
    const char c = text[i];
    if (c != '%') {
      out += c == '+' && how.plus_is_space ? ' ' : c;
      continue;
    }
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (how.refuse_broken) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view text) { return *decode(text, {}); }

std::string form_decode(std::string_view text) { return *decode(text, {.plus_is_space = true}); }

std::optional<std::string> strict_percent_decode(std::string_view text, size_t limit) {
  return decode(text, {.refuse_broken = true, .limit = limit});
}

}  // namespace tolm
