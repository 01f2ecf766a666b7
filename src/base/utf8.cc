#include "base/utf8.h"

#include <locale.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <optional>

namespace tolm {
namespace {

// What a well-formed sequence needs after its lead byte: how many continuation bytes, and the
// range the first of them must fall in (narrower than 0x80..0xBF where an overlong form, a
// surrogate or a value past U+10FFFF would begin).
struct LeadRule {
  size_t continuations;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
};

// The rule of lead byte `b0`; nothing for ASCII, a continuation byte, or a byte no well-formed
// sequence begins with.
std::optional<LeadRule> lead_rule(uint8_t b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF) return LeadRule{1};
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    return LeadRule{2, static_cast<uint8_t>(b0 == 0xE0 ? 0xA0 : 0x80), static_cast<uint8_t>(b0 == 0xED ? 0x9F : 0xBF)};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    return LeadRule{3, static_cast<uint8_t>(b0 == 0xF0 ? 0x90 : 0x80), static_cast<uint8_t>(b0 == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

// How many of the bytes after the lead byte at `at` follow its rule, up to all it needs.
size_t fitting_continuations(std::string_view s, size_t at, const LeadRule& rule) {
  size_t n = 0;
  while (n < rule.continuations && at + 1 + n < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[at + 1 + n]);
    const bool fits = n == 0 ? (b >= rule.low && b <= rule.high) : is_utf8_continuation(b);
    if (!fits) break;
    ++n;
  }
  return n;
}

// Length of the well-formed sequence at `at`, or 0 when the bytes there are not one.
size_t sequence_length(std::string_view s, size_t at, char32_t* out = nullptr) {
  const uint8_t b0 = static_cast<uint8_t>(s[at]);
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  const std::optional<LeadRule> rule = lead_rule(b0);
  if (!rule || fitting_continuations(s, at, *rule) != rule->continuations) return 0;
  if (out) {
    static constexpr uint8_t kLeadBits[] = {0, 0x1F, 0x0F, 0x07};
    char32_t c = b0 & kLeadBits[rule->continuations];
    for (size_t k = 1; k <= rule->continuations; ++k) c = (c << 6) | (static_cast<uint8_t>(s[at + k]) & 0x3F);
    *out = c;
  }
  return rule->continuations + 1;
}

// The end of the run of ASCII bytes that begins at `at`, read eight bytes at a time.
size_t end_of_ascii(std::string_view s, size_t at) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (uint64_t word; at + sizeof word <= s.size(); at += sizeof word) {
    std::memcpy(&word, s.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < s.size() && static_cast<uint8_t>(s[at]) < 0x80) ++at;
  return at;
}

// Bytes of the maximal invalid subsequence at `at` (Unicode's "substitution of maximal subparts").
size_t invalid_length(std::string_view s, size_t at) {
  const std::optional<LeadRule> rule = lead_rule(static_cast<uint8_t>(s[at]));
  return rule ? 1 + fitting_continuations(s, at, *rule) : 1;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = end_of_ascii(bytes, 0); at < bytes.size(); at = end_of_ascii(bytes, at)) {
    const size_t n = sequence_length(bytes, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

size_t count_scalars(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    if (!is_utf8_continuation(static_cast<uint8_t>(c))) ++count;
  }
  return count;
}

std::string_view first_scalars(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!is_utf8_continuation(static_cast<uint8_t>(text[at]))) {
      if (seen == count) return text.substr(0, at);
      ++seen;
    }
  }
  return text;
}

std::string_view last_scalars(std::string_view text, size_t count) {
  if (count == 0) return text.substr(text.size());
  size_t seen = 0;
  for (size_t at = text.size(); at-- > 0;) {
    if (!is_utf8_continuation(static_cast<uint8_t>(text[at])) && ++seen == count) return text.substr(at);
  }
  return text;
}

// Well-formed runs are copied whole, so that a text of megabytes with no fault is one copy.
std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t copied = 0;
  for (size_t at = end_of_ascii(bytes, 0); at < bytes.size(); at = end_of_ascii(bytes, at)) {
    const size_t n = sequence_length(bytes, at);
    if (n > 0) {
      at += n;
      continue;
    }
    out.append(bytes.substr(copied, at - copied));
    out += "\xEF\xBF\xBD";
    at += invalid_length(bytes, at);
    copied = at;
  }
  out.append(bytes.substr(copied));
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

namespace {

// Each scalar value of valid UTF-8 text mapped by `map_wide` through glibc's C.UTF-8 tables, whose
// locale object is made once and only read; ASCII letters by `map_ascii`.
template <class AsciiMap, class WideMap>
std::string map_case(std::string_view text, AsciiMap map_ascii, WideMap map_wide) {
  static const locale_t kLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const size_t n = sequence_length(text, at, &c);
    if (n == 0) {
      out += text[at++];
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(map_ascii(c));
    } else if (kLocale != locale_t{}) {
      append_utf8(out, static_cast<char32_t>(map_wide(static_cast<wint_t>(c), kLocale)));
    } else {
      append_utf8(out, c);
    }
    at += n;
  }
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  return map_case(
      text, [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; },
      [](wint_t c, locale_t locale) { return towlower_l(c, locale); });
}

std::string unicode_upper(std::string_view text) {
  return map_case(
      text, [](char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; },
      [](wint_t c, locale_t locale) { return towupper_l(c, locale); });
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  char32_t c = 0;
  while (begin < text.size()) {
    const size_t n = sequence_length(text, begin, &c);
    if (n == 0 || !is_white_space(c)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && is_utf8_continuation(static_cast<uint8_t>(text[start]))) --start;
    if (sequence_length(text, start, &c) != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t piece = 0;
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const size_t n = sequence_length(text, at, &c);
    if (n == 0 || !is_white_space(c)) {
      at += n == 0 ? 1 : n;
      continue;
    }
    if (at > piece) pieces.push_back(text.substr(piece, at - piece));
    at += n;
    piece = at;
  }
  if (text.size() > piece) pieces.push_back(text.substr(piece));
  return pieces;
}

}  // namespace tolm
