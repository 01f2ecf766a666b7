#include "diagnostics/redaction.h"

#include <re2/re2.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "base/uuid.h"
#include "diagnostics/unicode_classes.h"

namespace tolm::diagnostics {
namespace {

constexpr size_t kShortestSecret = 3;

#define TOLM_SPACE TOLM_RE_WHITE_SPACE

// One pattern and its replacement. `needle` is a text that every match contains: a text without
// it is left alone without running the pattern.
RE2::Options pattern_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(64 << 20);
  return options;
}

struct Pattern {
  Pattern(const std::string& pattern, std::string replacement_text, std::string needle_text)
      : re(pattern, pattern_options()), replacement(std::move(replacement_text)), needle(std::move(needle_text)) {}

  const RE2 re;
  const std::string replacement;
  const std::string needle;
};

// The patterns, compiled once for the process and only read afterwards.
const std::vector<std::unique_ptr<Pattern>>& patterns() {
  static const std::vector<std::unique_ptr<Pattern>> compiled = [] {
    const struct {
      const char* pattern;
      const char* replacement;
      std::string_view needle;
    } table[] = {
        {R"((?i)(access[_-]?token|refresh[_-]?token|authorization|identityToken|RpsTicket|client_secret))"
         R"(([)" TOLM_SPACE R"(\x22:=]+)(?:Bearer[)" TOLM_SPACE R"(]+)?[^)" TOLM_SPACE R"(\x22,}]+)",
         R"(\1\2[REDACTED])",
         {}},
        {R"((?i)(--accessToken[)" TOLM_SPACE R"(]+)[^)" TOLM_SPACE R"(]+)", R"(\1[REDACTED])", "--"},
        {R"(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)", "[TOKEN]", "eyJ"},
        {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[EMAIL]", "@"},
        {R"((?i)([A-Z]:[/\\]+Users[/\\]+)[^/\\)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", ":"},
        {R"((/(?:var/)?home/)[^/)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", "home/"},
    };
    std::vector<std::unique_ptr<Pattern>> list;
    for (const auto& row : table) {
      list.push_back(std::make_unique<Pattern>(row.pattern, row.replacement, std::string(row.needle)));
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

void run_pattern(const Pattern& pattern, std::string& text) {
  if (!pattern.needle.empty() && text.find(pattern.needle) == std::string::npos) return;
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
  auto compiled = std::make_shared<const Pattern>(pattern, R"(\1[USER]\2)", last);
  if (compiled->re.ok()) home_pattern.store(std::move(compiled));
}

}  // namespace tolm::diagnostics
