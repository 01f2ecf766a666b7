#include "diagnostics/redaction.h"

#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "base/uuid.h"
#include "diagnostics/unicode_classes.h"

namespace tolm::diagnostics {
namespace {

constexpr size_t kShortestSecret = 3;

// White space inside the classes of the patterns.
#define TOLM_SPACE TOLM_RE_WHITE_SPACE

// One pattern and its replacement. Every match contains one of `needles` (ignoring ASCII letter
// case when `fold_case`): a text without any is left alone without running the pattern. A
// pattern that folds case folds it the Unicode way (the Kelvin sign matches "k"), so its needles
// only rule out ASCII texts.
RE2::Options pattern_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(64 << 20);
  return options;
}

struct Pattern {
  Pattern(const std::string& pattern, std::string replacement_text, std::vector<std::string> needle_texts,
          bool folds_case = false)
      : re(pattern, pattern_options()),
        replacement(std::move(replacement_text)),
        needles(std::move(needle_texts)),
        fold_case(folds_case) {}

  const RE2 re;
  const std::string replacement;
  const std::vector<std::string> needles;
  const bool fold_case;
};

// The patterns, compiled once for the process and only read afterwards.
const std::vector<std::unique_ptr<Pattern>>& patterns() {
  static const std::vector<std::unique_ptr<Pattern>> compiled = [] {
    const struct {
      const char* pattern;
      const char* replacement;
      std::vector<std::string> needles;
      bool fold_case;
    } table[] = {
        {R"((?i)(access[_-]?token|refresh[_-]?token|authorization|identityToken|RpsTicket|client_secret))"
         R"(([)" TOLM_SPACE R"(\x22:=]+)(?:Bearer[)" TOLM_SPACE R"(]+)?[^)" TOLM_SPACE R"(\x22,}]+)",
         R"(\1\2[REDACTED])",
         {"token", "authorization", "rpsticket", "client_secret"},
         true},
        {R"((?i)(--accessToken[)" TOLM_SPACE R"(]+)[^)" TOLM_SPACE R"(]+)", R"(\1[REDACTED])", {"--accesstoken"}, true},
        {R"(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)", "[TOKEN]", {"eyJ"}, false},
        {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[EMAIL]", {"@"}, false},
        {R"((?i)([A-Z]:[/\\]+Users[/\\]+)[^/\\)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", {"users"}, true},
        {R"((/(?:var/)?home/)[^/)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", {"home/"}, false},
    };
    std::vector<std::unique_ptr<Pattern>> list;
    for (const auto& row : table) {
      list.push_back(std::make_unique<Pattern>(row.pattern, row.replacement, row.needles, row.fold_case));
    }
    return list;
  }();
  return compiled;
}

// The pattern of the home folder given at start, or null.
std::atomic<std::shared_ptr<const Pattern>> home_pattern;

std::string replace_occurrences(const std::string& text, const std::string& secret) {
  std::string replaced;
  size_t copied = 0;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, copied)) {
    replaced.append(text, copied, at - copied);
    replaced += kRedacted;
    copied = at + secret.size();
  }
  replaced.append(text, copied, std::string::npos);
  return replaced;
}

bool contains_folded(std::string_view text, std::string_view lower_needle) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                     [&](char a, char b) { return lower(a) == b; }) != text.end();
}

bool may_match(const Pattern& pattern, std::string_view text) {
  if (pattern.needles.empty()) return true;
  if (pattern.fold_case &&
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return true;
  }
  return std::any_of(pattern.needles.begin(), pattern.needles.end(), [&](const std::string& needle) {
    return pattern.fold_case ? contains_folded(text, needle) : text.find(needle) != std::string_view::npos;
  });
}

void run_pattern(const Pattern& pattern, std::string& text) {
  if (!may_match(pattern, text)) return;
  RE2::GlobalReplace(&text, pattern.re, pattern.replacement);
}

}  // namespace

void add_player(KnownSecrets& secrets, std::string_view name, std::string_view uuid) {
  secrets.names.emplace_back(name);
  const std::optional<UuidBytes> bytes = parse_uuid(uuid);
  if (!bytes) return;
  std::string hyphenated = format_uuid(*bytes);
  std::string plain;
  for (const char c : hyphenated) {
    if (c != '-') plain += c;
  }
  secrets.names.push_back(std::move(hyphenated));
  secrets.names.push_back(std::move(plain));
}

std::string redact_text(std::string_view text, const KnownSecrets& secrets) {
  std::string result(text);
  for (const std::vector<std::string>* list : {&secrets.values, &secrets.names}) {
    for (const std::string& value : *list) {
      if (value.size() >= kShortestSecret) result = replace_occurrences(result, value);
    }
  }
  for (const std::unique_ptr<Pattern>& pattern : patterns()) run_pattern(*pattern, result);
  if (const std::shared_ptr<const Pattern> home = home_pattern.load()) run_pattern(*home, result);
  return result;
}

void hide_home_folder(std::string_view home) {
  std::filesystem::path path = std::filesystem::path(home).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  const std::string parent = path.parent_path().string();
  const std::string last = path.filename().string();
  if (!path.is_absolute() || last.empty()) return;
  // What the home pattern hides already.
  if (parent == "/home" || parent == "/var/home") return;
  const std::string folder = parent == "/" ? parent : parent + "/";
  // The last part as a whole path part: followed by a slash, white space, a double quote or the end.
  const std::string pattern =
      "(" + RE2::QuoteMeta(folder) + ")" + RE2::QuoteMeta(last) + "([/" TOLM_SPACE R"(\x22]|$))";
  auto compiled = std::make_shared<const Pattern>(pattern, R"(\1[USER]\2)", std::vector<std::string>{last});
  if (compiled->re.ok()) home_pattern.store(std::move(compiled));
}

}  // namespace tolm::diagnostics
