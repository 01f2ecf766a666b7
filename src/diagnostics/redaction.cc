#include "diagnostics/redaction.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>

#include "base/utf8.h"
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
// The start of the text, or a character that cannot end a folder's name, kept as group 1.
#define TOLM_PATH_START R"((^|[^\pL\pN\pM._~+-]))"

RE2::Options pattern_options() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(64 << 20);
  return options;
}

}  // namespace

// The pattern of a home folder, and its last part, which a text must hold for it to match.
struct HomePattern {
  HomePattern(const std::string& pattern_text, std::string last_part)
      : re(pattern_text, pattern_options()), last(std::move(last_part)) {}

  const RE2 re;
  const std::string last;
};

namespace {

constexpr const char* kHomeReplacement = R"(\1[USER]\2)";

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
  static const Patterns kCompiled = [] {
    const struct {
      const char* pattern;
      const char* replacement;
      const char* needles;
    } table[] = {
        // A key naming a token or secret, its separator kept, a scheme word dropped: "Bearer", or
        // "XBL3.0" before the "x=<user hash>;<token>" of an Xbox Live authorization.
        {R"((?i)(access[_-]?token|refresh[_-]?token|authorization|identityToken|RpsTicket|client_secret|x-api-key))"
         R"(([)" TOLM_SPACE R"(\x22:=]+)(?:(?:Bearer|XBL[0-9]+\.[0-9]+)[)" TOLM_SPACE R"(]+)?[^)" TOLM_SPACE
         R"(\x22,}]+)",
         R"(\1\2[REDACTED])", "(?i)token|authorization|rpsticket|client_secret|x-api-key"},
        // The game's access-token argument on a command line, in a bracketed comma list
        // ("[..., --accessToken, <v>]") or a JSON array ("--accessToken",\n "<v>"); a value the
        // key's pattern hid already stays whole.
        {R"((?i)(--accessToken[)" TOLM_SPACE R"(\x22,]+)(?:\[REDACTED\]|[^)" TOLM_SPACE R"(\x22,\]]+))",
         R"(\1[REDACTED])", "(?i)--accesstoken"},
        // A web token of three parts (signed) or five (encrypted, whose second part may be empty).
        {R"(eyJ[A-Za-z0-9_-]+(?:\.[A-Za-z0-9_-]*){1,3}\.[A-Za-z0-9_-]+)", "[TOKEN]", "eyJ"},
        // A Microsoft account's refresh token or code: "M.C5xx_BAY.0.U.-C..." or "M.R3_BAY.-C...".
        {R"(\bM\.[CR][0-9]+_[A-Z0-9]+\.[^)" TOLM_SPACE R"(\x22'&,;}\]<>]+)", "[TOKEN]", R"(M\.[CR][0-9])"},
        {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[EMAIL]", "@"},
        // Old versions log "(Session ID is token:<access token>:<uuid>)".
        {R"((Session ID is )[^)" TOLM_SPACE R"()]+)", R"(\1[REDACTED])", "Session ID is "},
        {R"((?i)([A-Z]:[/\\]+Users[/\\]+)[^/\\)" TOLM_SPACE R"(\x22]+)", R"(\1[USER])", "(?i)users"},
        // A home folder where a path begins, not a folder of that name inside a longer path
        // ("/tmp/x/home/games" keeps its "games"); the user name ends at a path or list separator.
        {TOLM_PATH_START R"((/Users/)[^/)" TOLM_SPACE R"(\x22:;,]+)", R"(\1\2[USER])", "/Users/"},
        {TOLM_PATH_START R"((/(?:var/)?home/)[^/)" TOLM_SPACE R"(\x22:;,]+)", R"(\1\2[USER])", "home/"},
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
  return kCompiled;
}

// Whether one scalar value (its UTF-8 bytes) belongs inside a word: a letter, a digit, a mark or
// an underscore. A byte that begins no well-formed sequence does not.
bool is_word_scalar(std::string_view scalar) {
  if (scalar.size() == 1) {
    const auto c = static_cast<unsigned char>(scalar[0]);
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
  }
  static const RE2 kWord(R"([\pL\pN\pM])", pattern_options());
  return is_valid_utf8(scalar) && RE2::FullMatch(scalar, kWord);
}

// The scalar value that ends at byte `end` of `text`, or begins at `start`; empty at the text's ends.
std::string_view scalar_before(std::string_view text, size_t end) {
  if (end == 0) return {};
  size_t lead = end - 1;
  while (lead > 0 && end - lead < 4 && is_utf8_continuation(static_cast<unsigned char>(text[lead]))) --lead;
  return text.substr(lead, end - lead);
}
std::string_view scalar_after(std::string_view text, size_t start) {
  if (start >= text.size()) return {};
  return text.substr(start, utf8_length_by_lead(static_cast<unsigned char>(text[start])));
}

// Whether the occurrence of a name at [at, end) stands as a word of its own that is no JSON key:
// no letter, digit, mark or underscore touches it, and it is not the whole text between two
// double quotes that a colon follows.
bool stands_alone(std::string_view text, size_t at, size_t end) {
  if (is_word_scalar(scalar_before(text, at)) || is_word_scalar(scalar_after(text, end))) return false;
  if (at == 0 || text[at - 1] != '"' || end >= text.size() || text[end] != '"') return true;
  size_t next = end + 1;
  while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n')) {
    ++next;
  }
  return next >= text.size() || text[next] != ':';
}

// `text` with each occurrence of `secret` replaced, left to right without overlap; with `whole_words`
// only those that stand alone.
std::string replace_occurrences(const std::string& text, const std::string& secret, bool whole_words) {
  std::string replaced;
  size_t copied = 0;
  for (size_t at = text.find(secret); at != std::string::npos;) {
    if (whole_words && !stands_alone(text, at, at + secret.size())) {
      at = text.find(secret, at + 1);
      continue;
    }
    replaced.append(text, copied, at - copied);
    replaced += kRedacted;
    copied = at + secret.size();
    at = text.find(secret, copied);
  }
  replaced.append(text, copied, std::string::npos);
  return replaced;
}

// What may stand between a key and its value, or between "--accessToken" and its value.
bool is_ascii_separator(unsigned char c) {
  return (c >= '\t' && c <= '\r') || c == ' ' || c == '"' || c == ':' || c == '=' || c == ',';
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
  for (const std::string_view key : {"token", "authorization", "rpsticket", "client_secret", "x-api-key", "bearer"}) {
    if (ends_with_folded(head, key)) return false;
  }
  // An authorization's scheme word "XBL3.0", which may end the line before its value.
  const size_t word = head.find_last_of(" \t\"=:");
  const std::string_view last = word == std::string_view::npos ? head : head.substr(word + 1);
  return !(last.size() >= 3 && ascii_lower(last.substr(0, 3)) == "xbl");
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
    RE2::GlobalReplace(&text, home->re, kHomeReplacement);
  }
}

std::string redact(std::string_view text, const KnownSecrets& secrets, bool in_stretches) {
  std::string replaced;
  bool replacing = false;
  bool secret_spans_lines = false;
  for (const bool names : {false, true}) {
    for (const std::string& value : names ? secrets.names : secrets.values) {
      if (value.size() < kShortestSecret) continue;
      if (!replacing) replaced.assign(text);
      replacing = true;
      replaced = replace_occurrences(replaced, value, names);
      secret_spans_lines = secret_spans_lines || value.find('\n') != std::string::npos;
    }
  }
  const std::string_view all = replacing ? std::string_view(replaced) : text;
  const HomePattern* home = secrets.home.pattern();
  // A long text is redacted in stretches of whole lines that no match runs out of, so that the
  // needles of each pattern rule out most of the text; the answer is the same as at once.
  size_t feed = all.find('\n');
  if (!in_stretches || secret_spans_lines || feed == std::string_view::npos || feed + 1 == all.size()) {
    std::string result(all);
    run_patterns(result, patterns_needed(result), home);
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
      run_patterns(stretch, hits, home);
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

HomeFolder::HomeFolder(std::string_view home) {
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
  if (compiled->re.ok()) pattern_ = std::move(compiled);
}

}  // namespace tolm::diagnostics
