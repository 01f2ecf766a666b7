#include "crash/crash_rules.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <unordered_map>

#include "base/platform_texts.h"
#include "base/utf8.h"
#include "diagnostics/unicode_classes.h"

namespace tolm::crash {
namespace {

constexpr size_t kEvidenceCharacters = 240;
constexpr size_t kModSetLines = 4;
constexpr const char* kModrinthSite = "https://modrinth.com";

#define TOLM_NOT_SPACE "[^" TOLM_RE_WHITE_SPACE "]"
#define TOLM_DEPENDENCY R"((?:mod '([^']+)' \(([a-z0-9_\-]+)\)|([a-z0-9_\-]+)))"

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The line without its line feed or a carriage return that ends it; `text` moves past it.
std::string_view next_line(std::string_view& text) {
  const size_t feed = text.find('\n');
  std::string_view line = text.substr(0, feed);
  text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The first line of the text for which `wanted` holds, or nothing.
template <class Wanted>
std::optional<std::string_view> first_line(std::string_view text, Wanted wanted) {
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (wanted(line)) return line;
  }
  return std::nullopt;
}

std::string line_evidence(std::string_view line) {
  return std::string(first_scalars(trim_white_space(line), kEvidenceCharacters));
}

std::string match_evidence(std::string_view match) { return std::string(first_scalars(match, kEvidenceCharacters)); }

std::string fill(std::string_view pattern, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '{' && at + 1 < pattern.size() && pattern[at + 1] == '}') {
      out += values.at(next++);
      ++at;
    } else if (pattern[at] == '{' && at + 2 < pattern.size() && pattern[at + 2] == '}') {
      out += values.at(static_cast<size_t>(pattern[at + 1] - '0'));
      at += 2;
    } else {
      out += pattern[at];
    }
  }
  return out;
}

FindingAction simple_action(const char* kind, const char* label) { return FindingAction{.kind = kind, .label = label}; }
FindingAction settings_action() { return simple_action("settings", "Open game settings"); }
FindingAction log_action() { return simple_action("log", "View log"); }
FindingAction memory_action(uint64_t megabytes) {
  return FindingAction{.kind = "memory", .label = fill("Use {} GB and play", {gb_text(megabytes)}), .value = megabytes};
}

CrashFinding finding(const char* name, const char* title, std::string summary, std::vector<std::string> evidence,
                     std::vector<FindingAction> actions) {
  return CrashFinding{.code = std::string("TOLM-CRASH-") + name,
                      .title = title,
                      .summary = std::move(summary),
                      .evidence = std::move(evidence),
                      .actions = std::move(actions)};
}

uint64_t round_to_512(uint64_t megabytes) { return megabytes / 512 * 512; }

// A pattern compiled once for the process; its capture groups are read as optional texts.
class Pattern {
 public:
  explicit Pattern(const char* pattern) : re_(pattern, options()) {}

  // The whole first match and each group's text (none for a group that took no part), or none.
  std::optional<std::vector<std::optional<std::string_view>>> first_match(std::string_view text) const {
    const int groups = re_.NumberOfCapturingGroups();
    if (!re_.ok() || groups < 0) return std::nullopt;
    std::vector<re2::StringPiece> pieces(static_cast<size_t>(groups) + 1);
    if (!re_.Match(text, 0, text.size(), RE2::UNANCHORED, pieces.data(), static_cast<int>(pieces.size()))) {
      return std::nullopt;
    }
    std::vector<std::optional<std::string_view>> out;
    for (const re2::StringPiece& piece : pieces) {
      out.push_back(piece.data() == nullptr ? std::nullopt
                                            : std::optional(std::string_view(piece.data(), piece.size())));
    }
    return out;
  }

 private:
  static RE2::Options options() {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    return options;
  }
  RE2 re_;
};

using Match = std::vector<std::optional<std::string_view>>;
using Mods = std::vector<InstalledMod>;

struct Inputs {
  std::string_view text;
  const Mods& mods;
  uint64_t memory;
  uint64_t total;
};

std::optional<CrashFinding> jvm_option(const Inputs& in) {
  const std::optional<std::string_view> line = first_line(in.text, [](std::string_view candidate) {
    return contains(candidate, "Unrecognized VM option") ||
           contains(candidate, "must be enabled via -XX:+UnlockExperimentalVMOptions") ||
           contains(candidate, "Improperly specified VM option");
  });
  if (!line) return std::nullopt;
  return finding("JVM-OPTION", "Java rejected a launch option",
                 "Java stopped before Minecraft could start because one of the JVM options is not valid for this Java "
                 "version. Remove custom JVM options in Game settings and try again.",
                 {line_evidence(*line)}, {settings_action()});
}

std::optional<CrashFinding> heap_reserve(const Inputs& in) {
  if (!contains(in.text, "Could not reserve enough space for") && !contains(in.text, "Invalid maximum heap size") &&
      !(contains(in.text, "Could not create the Java Virtual Machine") && contains(in.text, "heap"))) {
    return std::nullopt;
  }
  const uint64_t suggested =
      round_to_512(std::max<uint64_t>(1024, std::min(std::max<uint64_t>(2048, in.memory / 2), in.total / 2)));
  return finding("HEAP-RESERVE", "Not enough free memory to start",
                 fill(platform_texts::text(platform_texts::kHeapReserveSummary), {gb_text(in.memory)}),
                 first_line_containing(in.text, "reserve enough space"), {memory_action(suggested)});
}

std::optional<CrashFinding> duplicate(const Inputs& in) {
  std::unordered_map<std::string_view, const InstalledMod*> seen;
  for (const InstalledMod& mod : in.mods) {
    if (!mod.enabled) continue;
    const auto [first, added] = seen.emplace(mod.id, &mod);
    if (added) continue;
    std::string_view label = mod.file;
    while (label.starts_with("mods/")) label.remove_prefix(5);
    return finding(
        "DUPLICATE", "The same mod is installed twice",
        fill("Two files provide {}. Keep one copy and disable the other.", {mod.name}),
        {fill("{} and {} both declare the mod id ", {first->second->file, mod.file}) + '"' + mod.id + '"'},
        {FindingAction{
            .kind = "disable", .label = fill("Disable {} and play", {std::string(label)}), .path = mod.file}});
  }
  return std::nullopt;
}

std::string text_of(const std::optional<std::string_view>& group) { return std::string(group.value_or("")); }

void add_disable_action(std::vector<FindingAction>& actions, const Mods& mods, std::string_view id) {
  if (const InstalledMod* mod = find_installed_mod(mods, id)) actions.push_back(make_disable_action(*mod));
}

// The requirement of a "requires" match without "any " before it and "version" after it.
std::string requirement_of(std::string_view requirement) {
  while (requirement.starts_with("any ")) requirement.remove_prefix(4);
  while (requirement.ends_with("version")) requirement.remove_suffix(7);
  return std::string(trim_white_space(requirement));
}

std::optional<CrashFinding> mod_loader(const Inputs& in) {
  if (!contains(in.text, "Incompatible mods found") && !contains(in.text, "Incompatible mod set") &&
      !contains(in.text, "Mod resolution failed")) {
    return std::nullopt;
  }
  static const Pattern incompatible(
      R"(Mod '([^']+)' \(([a-z0-9_\-]+)\)[^\n]*? is incompatible with [^\n]*?of )" TOLM_DEPENDENCY);
  static const Pattern requires_mod(R"(Mod '([^']+)' \(([a-z0-9_\-]+)\)[^\n]*? requires ([^\n]*?) of )" TOLM_DEPENDENCY
                                    R"(,? (which is missing|but only the wrong version))");
  if (const std::optional<Match> match = incompatible.first_match(in.text)) {
    const Match& m = *match;
    const Dependency other = dependency_from_match(m[3], m[4], m[5], in.mods);
    std::vector<FindingAction> actions;
    add_disable_action(actions, in.mods, other.id);
    add_disable_action(actions, in.mods, text_of(m[2]));
    return finding("MOD-CONFLICT", "Mod conflict detected",
                   fill("{} is incompatible with {}. Disable one of them to play.", {text_of(m[1]), other.name}),
                   {match_evidence(*m[0])}, std::move(actions));
  }
  if (const std::optional<Match> match = requires_mod.first_match(in.text)) {
    const Match& m = *match;
    const Dependency required = dependency_from_match(m[4], m[5], m[6], in.mods);
    std::vector<FindingAction> actions;
    if (m[7] == "which is missing") {
      const std::string requirement = requirement_of(text_of(m[3]));
      actions.push_back(FindingAction{.kind = "modrinth",
                                      .label = fill("Find {} on Modrinth", {required.name}),
                                      .url = std::string(kModrinthSite) + "/mod/" + required.id});
      add_disable_action(actions, in.mods, text_of(m[2]));
      return finding("MOD-MISSING", "A required mod is missing",
                     fill("{0} needs {1}{2}, which isn't installed in this game. Add {1}, or disable {0}.",
                          {text_of(m[1]), required.name, requirement.empty() ? "" : " (" + requirement + ")"}),
                     {match_evidence(*m[0])}, std::move(actions));
    }
    add_disable_action(actions, in.mods, text_of(m[2]));
    return finding("MOD-VERSION", "A mod needs a different version of another mod",
                   fill("{0} needs a different version of {1} than the one installed. Update {1}, or disable {0}.",
                        {text_of(m[1]), required.name}),
                   {match_evidence(*m[0])}, std::move(actions));
  }
  std::vector<std::string> evidence;
  for (std::string_view rest = in.text; !rest.empty() && evidence.size() < kModSetLines;) {
    const std::string_view line = next_line(rest);
    if (std::string_view trimmed = trim_white_space(line); trimmed.starts_with("- Mod")) {
      evidence.push_back(line_evidence(line));
    }
  }
  return finding("MOD-SET", "The mod loader rejected this mod list",
                 "Fabric found mods that cannot run together or are missing dependencies. Open the log for the exact "
                 "list, or restore a backup from before the last change.",
                 std::move(evidence), {log_action()});
}

std::optional<CrashFinding> renderer_conflict(const Inputs& in) {
  static const struct {
    const char* renderer;
    std::vector<const char*> conflicts;
  } kRows[] = {
      {"optifine", {"sodium", "iris", "indium", "embeddium", "rubidium", "lithium"}},
      {"optifabric", {"sodium", "iris", "indium", "lithium"}},
  };
  for (const auto& row : kRows) {
    const InstalledMod* renderer = find_installed_mod(in.mods, row.renderer);
    if (renderer == nullptr) continue;
    for (const char* id : row.conflicts) {
      const InstalledMod* other = find_installed_mod(in.mods, id);
      if (other == nullptr) continue;
      return finding("RENDERER-CONFLICT", "Mod conflict detected",
                     fill("{} is incompatible with {}. Both change how Minecraft renders. Disable {} to play safely.",
                          {renderer->name, other->name, renderer->name}),
                     {fill("{} and {} are both enabled in mods/", {renderer->file, other->file})},
                     {make_disable_action(*renderer), make_disable_action(*other)});
    }
  }
  return std::nullopt;
}

std::optional<CrashFinding> mixin(const Inputs& in) {
  static const Pattern pattern(
      R"((?:Mixin apply for mod ([a-z0-9_\-]+) failed|from mod ([a-z0-9_\-]+)\][^\n]*?(?:failed|InvalidInjectionException|MixinApplyError)))");
  const std::optional<Match> match = pattern.first_match(in.text);
  if (!match) return std::nullopt;
  const std::string id = text_of((*match)[1] ? (*match)[1] : (*match)[2]);
  const InstalledMod* mod = find_installed_mod(in.mods, id);
  std::vector<FindingAction> actions;
  if (mod != nullptr) actions.push_back(make_disable_action(*mod));
  return finding("MIXIN", "A mod is not compatible with this game version",
                 fill("{} failed while changing Minecraft's code. It is usually built for a different Minecraft "
                      "version. Disable it or install a version made for this game.",
                      {mod != nullptr ? mod->name : id}),
                 {match_evidence(*(*match)[0])}, std::move(actions));
}

// The name of the enabled mod whose id is a package part of the class name `type` ("/" or "."
// between the parts; the last part, the class's own name, is none), else "A mod".
std::string class_owner(std::string_view type, const Mods& mods) {
  const size_t last = type.find_last_of("/.");
  if (last == std::string_view::npos) return "A mod";
  std::string_view packages = type.substr(0, last);
  while (!packages.empty()) {
    const size_t end = packages.find_first_of("/.");
    const std::string_view part = packages.substr(0, end);
    if (const InstalledMod* mod = part.empty() ? nullptr : find_installed_mod(mods, part)) return mod->name;
    packages.remove_prefix(end == std::string_view::npos ? packages.size() : end + 1);
  }
  return "A mod";
}

// The Java version of a class file version written in ASCII digits ("?" below 52 or unreadable).
std::string java_of_class_version(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return "?";
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), std::numeric_limits<uint32_t>::max());
  }
  return value >= 52 ? std::to_string(value - 44) : "?";
}

std::optional<CrashFinding> java_version(const Inputs& in) {
  static const Pattern pattern("UnsupportedClassVersionError: (" TOLM_NOT_SPACE
                               "+)[^\\n]*?class file version ([" TOLM_RE_DIGIT "]+)");
  const std::optional<Match> match = pattern.first_match(in.text);
  if (!match) return std::nullopt;
  return finding(
      "JAVA-VERSION", "A mod needs a newer Java",
      fill("{} was built for Java {}, newer than the Java this Minecraft version uses. Use a version of that "
           "mod made for this game.",
           {class_owner(*(*match)[1], in.mods), java_of_class_version(*(*match)[2])}),
      {match_evidence(*(*match)[0])}, {log_action()});
}

std::optional<CrashFinding> out_of_memory(const Inputs& in) {
  if (!contains(in.text, "java.lang.OutOfMemoryError")) return std::nullopt;
  const uint64_t three_quarters = in.total / 4 * 3 + in.total % 4 * 3 / 4;
  const uint64_t suggested = round_to_512(std::min(three_quarters, in.memory + 2048));
  return finding("OUT-OF-MEMORY", "Minecraft ran out of memory",
                 fill("The game used all {} GB it was given. Give it more memory, or remove heavy mods or shaders.",
                      {gb_text(in.memory)}),
                 first_line_containing(in.text, "OutOfMemoryError"),
                 {suggested > in.memory ? memory_action(suggested) : settings_action()});
}

std::optional<std::string_view> first_contained(std::string_view text,
                                                std::initializer_list<std::string_view> phrases) {
  for (const std::string_view phrase : phrases) {
    if (contains(text, phrase)) return phrase;
  }
  return std::nullopt;
}

std::optional<CrashFinding> graphics(const Inputs& in) {
  std::optional<std::string_view> phrase =
      first_contained(in.text, {"WGL: The driver does not appear to support OpenGL", "Pixel format not accelerated",
                                "GLFW error 65542", "GLFW error 65543"});
  if (!phrase && contains(in.text, "EXCEPTION_ACCESS_VIOLATION")) {
    phrase =
        first_contained(in.text, {"atio6axx.dll", "nvoglv64.dll", "ig9icd64.dll", "ig75icd64.dll", "ig7icd64.dll"});
  }
  // The same crash as Linux reports it: a segmentation fault in the driver's library.
  if (!phrase && contains(in.text, "SIGSEGV")) {
    phrase = first_contained(in.text, {"libnvidia-glcore.so", "libGLX_nvidia.so", "radeonsi_dri.so", "iris_dri.so"});
  }
  if (!phrase) return std::nullopt;
  return finding("GRAPHICS", "Graphics driver problem",
                 "Minecraft could not use your graphics card correctly. Update the graphics driver from your GPU maker "
                 "(NVIDIA, AMD or Intel), then play again. Shader packs can also trigger this.",
                 first_line_containing(in.text, *phrase), {log_action()});
}

}  // namespace

std::optional<CrashFinding> classify_crash(std::string_view log_text, std::string_view crash_text, const Mods& mods,
                                           uint32_t memory_mb, uint64_t total_memory_mib) {
  std::string text;
  text.reserve(log_text.size() + 1 + crash_text.size());
  text.append(log_text).append(1, '\n').append(crash_text);
  const Inputs in{text, mods, memory_mb, total_memory_mib};
  for (const auto rule : {jvm_option, heap_reserve, duplicate, mod_loader, renderer_conflict, mixin, java_version,
                          out_of_memory, graphics}) {
    if (std::optional<CrashFinding> found = rule(in)) return found;
  }
  return std::nullopt;
}

FindingAction make_disable_action(const InstalledMod& mod) {
  return FindingAction{.kind = "disable", .label = fill("Disable {} and play", {mod.name}), .path = mod.file};
}

std::vector<std::string> first_line_containing(std::string_view text, std::string_view needle) {
  const std::optional<std::string_view> line =
      first_line(text, [needle](std::string_view candidate) { return contains(candidate, needle); });
  if (!line) return {};
  return {line_evidence(*line)};
}

Dependency dependency_from_match(const std::optional<std::string_view>& name, const std::optional<std::string_view>& id,
                                 const std::optional<std::string_view>& bare_id, const Mods& mods) {
  if (name && id) return Dependency{std::string(*name), std::string(*id)};
  if (bare_id) {
    const InstalledMod* mod = find_installed_mod(mods, *bare_id);
    return Dependency{mod != nullptr ? mod->name : pretty_mod_name(*bare_id), std::string(*bare_id)};
  }
  return Dependency{"another mod", ""};
}

std::string pretty_mod_name(std::string_view id) {
  std::string out;
  for (bool first = true;; first = false) {
    const size_t end = id.find_first_of("-_");
    const std::string_view piece = id.substr(0, end);
    if (!first) out += ' ';
    if (piece == "api") {
      out += "API";
    } else if (!piece.empty()) {
      const size_t lead = first_scalars(piece, 1).size();
      out += unicode_upper(piece.substr(0, lead));
      out += piece.substr(lead);
    }
    if (end == std::string_view::npos) return out;
    id.remove_prefix(end + 1);
  }
}

std::string gb_text(uint64_t megabytes) {
  std::array<char, 64> buffer{};
  const double gigabytes = static_cast<double>(megabytes) / 1024.0;
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), gigabytes, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace tolm::crash
