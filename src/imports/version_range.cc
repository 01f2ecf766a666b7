#include "imports/version_range.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "base/utf8.h"

namespace tolm::imports {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_text(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// The value of a run of decimal digits that fits in 64 bits.
std::optional<std::uint64_t> decimal(std::string_view digits) {
  if (!all_digits(digits)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A numeric identifier of the grammar: "0", or digits without a leading zero.
std::optional<std::uint64_t> numeric_identifier(std::string_view text) {
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  return decimal(text);
}

std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<Version> parse_strict(std::string_view text) {
  Version version;
  const size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    for (const std::string_view identifier : split_at(version.build, '.')) {
      if (!is_identifier_text(identifier)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (const std::string_view identifier : split_at(text.substr(dash + 1), '.')) {
      if (!is_identifier_text(identifier)) return std::nullopt;
      if (all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') return std::nullopt;
      version.pre_release.emplace_back(identifier);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split_at(text, '.');
  if (core.size() != 3) return std::nullopt;
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    const std::optional<std::uint64_t> number = numeric_identifier(core[i]);
    if (!number) return std::nullopt;
    *fields[i] = *number;
  }
  return version;
}

// Pre-release identifiers: numeric ones by value (no leading zeros, so by length, then bytes),
// below alphanumeric ones, which compare by their bytes.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_release(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A version without pre-release ranks above the same triple with one.
  if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const auto order = compare_identifiers(a[i], b[i]); order != 0) return order;
  }
  return a.size() <=> b.size();
}

struct Term {
  std::string_view op;
  std::string_view operand;
};

Term split_operator(std::string_view term) {
  if (term.starts_with(">=") || term.starts_with("<=")) return {term.substr(0, 2), term.substr(2)};
  if (!term.empty() && std::string_view("<>=^~").find(term.front()) != std::string_view::npos) {
    return {term.substr(0, 1), term.substr(1)};
  }
  return {"=", term};
}

bool is_wildcard_part(std::string_view part) { return part == "*" || part == "x" || part == "X"; }

bool has_wildcard(std::string_view operand) {
  if (operand.find('*') != std::string_view::npos) return true;
  const std::vector<std::string_view> parts = split_at(operand, '.');
  return std::any_of(parts.begin(), parts.end(), is_wildcard_part);
}

bool wildcard_matches(std::string_view op, std::string_view operand, std::string_view version_text) {
  if (op != "=") return false;
  const std::optional<Version> version = parse_version_parts(version_text);
  if (!version) return false;
  const std::uint64_t fields[] = {version->major, version->minor, version->patch};
  const std::vector<std::string_view> parts = split_at(operand, '.');
  for (size_t position = 0; position < parts.size(); ++position) {
    const std::string_view part = parts[position];
    if (is_wildcard_part(part)) continue;
    const std::optional<std::uint64_t> number = decimal(part.starts_with('+') ? part.substr(1) : part);
    if (number) {
      if (position >= 3 || *number != fields[position]) return false;
    } else if (position < 3) {
      return false;
    }
  }
  return true;
}

bool comparison_matches(std::string_view op, std::string_view operand, std::string_view version_text) {
  const std::optional<Version> version = parse_version_parts(version_text);
  const std::optional<Version> bound = parse_version_parts(operand);
  if (!version || !bound) return (op == "=" || op == ">=" || op == "<=") && operand == version_text;
  const std::strong_ordering order = *version <=> *bound;
  if (op == ">=") return order >= 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  if (op == "<") return order < 0;
  if (op == "^") return order >= 0 && version->major == bound->major;
  if (op == "~") return order >= 0 && version->major == bound->major && version->minor == bound->minor;
  return *version == *bound;
}

bool term_matches(std::string_view term, std::string_view version) {
  if (term == "*") return true;
  const auto [op, operand] = split_operator(term);
  if (has_wildcard(operand)) return wildcard_matches(op, operand, version);
  return comparison_matches(op, operand, version);
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  if (const auto order = compare_pre_release(a.pre_release, b.pre_release); order != 0) return order;
  return a.build.compare(b.build) <=> 0;
}

std::optional<Version> parse_version_parts(std::string_view text) {
  const size_t dash = text.find('-');
  std::string filled(text.substr(0, dash));
  while (std::count(filled.begin(), filled.end(), '.') < 2) filled += ".0";
  if (dash != std::string_view::npos) {
    const std::string_view suffix = text.substr(dash + 1);
    filled += '-';
    filled += suffix.empty() ? std::string_view("0") : suffix;
  }
  return parse_strict(filled);
}

bool version_matches_range(std::string_view range, std::string_view version) {
  const std::vector<std::string_view> terms = split_at_white_space(range);
  return std::all_of(terms.begin(), terms.end(), [&](std::string_view term) { return term_matches(term, version); });
}

bool json_version_matches(const nlohmann::json& value, std::string_view version) {
  // Walked with a list of its own, not by recursion: arrays from outside may nest deeply.
  std::vector<const nlohmann::json*> pending = {&value};
  while (!pending.empty()) {
    const nlohmann::json* next = pending.back();
    pending.pop_back();
    if (next->is_string() && version_matches_range(next->get_ref<const std::string&>(), version)) return true;
    if (next->is_array()) {
      for (auto element = next->rbegin(); element != next->rend(); ++element) pending.push_back(&*element);
    }
  }
  return false;
}

}  // namespace tolm::imports
