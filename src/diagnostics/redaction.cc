#include "diagnostics/redaction.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <numeric>

#include "base/uuid.h"
#include "diagnostics/unicode_classes.h"
#include "platform/memory_advice.h"

namespace tolm::diagnostics {
namespace {

constexpr size_t kShortestSecret = 3;
// From this size on, the answer to a text read in stretches is built in huge pages.
constexpr size_t kHugeAnswer = size_t{4} << 20;

// White space inside the classes of the patterns.
#define TOLM_SPACE TOLM_RE_WHITE_SPACE

RE2::Options pattern_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(64 << 20);
  return options;
}

// One pattern and its replacement.
struct Pattern {
  Pattern(const std::string& pattern, std::string replacement_text)
      : re(pattern, pattern_options()), replacement(std::move(replacement_text)) {}

  const RE2 re;
  const std::string replacement;
};

// The patterns in their order, and what every match of each contains (the needles, folding case
// as the pattern does): a text in which the needles of a pattern do not occur is left alone
// without running it. The needles are one automaton, so most texts are read once.
struct Patterns {
  std::vector<std::unique_ptr<Pattern>> list;
  std::unique_ptr<RE2::Set> needles;
};

const Patterns& patterns() {
  static const Patterns compiled = [] {
    const struct {
      const char* pattern;
      const char* replacement;
      const char* needles;
    } table[] = {
        {R"((?i)(access[_-]?token|refresh[_-]?token|authorization|identityToken|RpsTicket|client_secret))"
         R"(([)" TOLM_SPACE R"(\x22:=]+)(?:Bearer[)" TOLM_SPACE R"(]+)?[^)" TOLM_SPACE R"(\x22,}]+)",
         R"(\1\2[REDACTED])", "(?i)token|authorization|rpsticket|client_secret"},
        {R"((?i)(--accessToken[)" TOLM_SPACE R"(]+)[^)" TOLM_SPACE R"(]+)", R"(\1[REDACTED])", "(?i)--accesstoken"},
        {R"(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)", "[TOKEN]", "eyJ"},
        {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[EMAIL]", "@"},
        {R"((?i)([A-Z]:[/\\]+Users[/\\]+)[^/\\)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", "(?i)users"},
        {R"((/(?:var/)?home/)[^/)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", "home/"},
    };
    Patterns made;
    made.needles = std::make_unique<RE2::Set>(pattern_options(), RE2::UNANCHORED);
    for (const auto& row : table) {
      made.list.push_back(std::make_unique<Pattern>(row.pattern, row.replacement));
      made.needles->Add(row.needles, nullptr);
    }
    made.needles->Compile();
    return made;
  }();
  return compiled;
}

// The pattern of the home folder given at start and the last part it hides, or null.
struct HomePattern {
  HomePattern(const std::string& pattern_text, std::string last_part)
      : pattern(pattern_text, R"(\1[USER]\2)"), last(std::move(last_part)) {}

  const Pattern pattern;
  const std::string last;
};
std::atomic<std::shared_ptr<const HomePattern>> home_pattern;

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

bool is_ascii_separator(unsigned char c) {
  return (c >= '\t' && c <= '\r') || c == ' ' || c == '"' || c == ':' || c == '=';
}

bool ends_with_folded(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  return std::equal(tail.begin(), tail.end(), lower_suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// Whether no match of any pattern can hold the line feed that ends `before`: only a key's
// separator or the white space after "Bearer" or "--accessToken" runs over a line end. Errs on
// the side of keeping lines together: a run of separators after a key ending, or anything not
// ASCII near it, keeps it.
bool may_split_after(std::string_view before) {
  size_t end = before.size();
  while (end > 0 && is_ascii_separator(static_cast<unsigned char>(before[end - 1]))) --end;
  const std::string_view head = before.substr(0, end);
  constexpr size_t kLongestKeyBytes = 32;
  const std::string_view near = head.substr(head.size() - std::min(head.size(), kLongestKeyBytes));
  if (std::any_of(near.begin(), near.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  for (const std::string_view key : {"token", "authorization", "rpsticket", "client_secret", "bearer"}) {
    if (ends_with_folded(head, key)) return false;
  }
  return true;
}

// The patterns whose needles occur in `text`, in their order.
std::vector<int> patterns_needed(std::string_view text) {
  const Patterns& all = patterns();
  std::vector<int> hits;
  RE2::Set::ErrorInfo error{};
  if (!all.needles->Match(text, &hits, &error) && error.kind != RE2::Set::kNoError) {
    // Out of the automaton's memory: every pattern, rather than none.
    hits.resize(all.list.size());
    std::iota(hits.begin(), hits.end(), 0);
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

// The patterns `hits` on one stretch of text that no match runs out of, then the home folder's.
void run_patterns(std::string& text, const std::vector<int>& hits, const HomePattern* home) {
  const Patterns& all = patterns();
  for (const int index : hits) {
    const Pattern& pattern = *all.list[static_cast<size_t>(index)];
    RE2::GlobalReplace(&text, pattern.re, pattern.replacement);
  }
  if (home && text.find(home->last) != std::string::npos) {
    RE2::GlobalReplace(&text, home->pattern.re, home->pattern.replacement);
  }
}

std::string redact(std::string_view text, const KnownSecrets& secrets, bool in_stretches) {
  std::string replaced;
  bool replacing = false;
  bool secret_spans_lines = false;
  for (const std::vector<std::string>* list : {&secrets.values, &secrets.names}) {
    for (const std::string& value : *list) {
      if (value.size() < kShortestSecret) continue;
      if (!replacing) replaced.assign(text);
      replacing = true;
      replaced = replace_occurrences(replaced, value);
      secret_spans_lines = secret_spans_lines || value.find('\n') != std::string::npos;
    }
  }
  const std::string_view all = replacing ? std::string_view(replaced) : text;
  const std::shared_ptr<const HomePattern> home = home_pattern.load();
  // A long text is redacted in stretches of whole lines that no match runs out of, so that the
  // needles of each pattern rule out most of the text; the answer is the same as at once.
  size_t feed = all.find('\n');
  if (!in_stretches || secret_spans_lines || feed == std::string_view::npos || feed + 1 == all.size()) {
    std::string result(all);
    run_patterns(result, patterns_needed(result), home.get());
    return result;
  }
  std::string redacted;
  redacted.reserve(all.size() + all.size() / 16);
  // A long log's answer is megabytes of fresh memory, filled once from start to end.
  if (redacted.capacity() >= kHugeAnswer) platform::prefer_huge_pages(redacted.data(), redacted.capacity());
  std::string stretch;
  for (size_t start = 0; start < all.size(); feed = all.find('\n', start)) {
    size_t end = feed == std::string_view::npos ? all.size() : feed + 1;
    while (end < all.size() && !may_split_after(all.substr(start, end - start))) {
      feed = all.find('\n', end);
      end = feed == std::string_view::npos ? all.size() : feed + 1;
    }
    // A stretch that no pattern can change is copied as it is.
    const std::string_view piece = all.substr(start, end - start);
    const std::vector<int> hits = patterns_needed(piece);
    if (hits.empty() && (!home || piece.find(home->last) == std::string_view::npos)) {
      redacted += piece;
    } else {
      stretch.assign(piece);
      run_patterns(stretch, hits, home.get());
      redacted += stretch;
    }
    start = end;
  }
  return redacted;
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

std::string redact_text(std::string_view text, const KnownSecrets& secrets) { return redact(text, secrets, true); }

std::string redact_text_at_once(std::string_view text, const KnownSecrets& secrets) {
  return redact(text, secrets, false);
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
  auto compiled = std::make_shared<const HomePattern>(pattern, last);
  if (compiled->pattern.re.ok()) home_pattern.store(std::move(compiled));
}

}  // namespace tolm::diagnostics
