#include "crash/crash_rules.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/placeholders.h"
#include "base/platform_texts.h"
#include "base/utf8.h"
#include "diagnostics/unicode_classes.h"

namespace tolm::crash {
namespace {

constexpr size_t kEvidenceCharacters = 240;
constexpr size_t kModSetLines = 4;
constexpr const char* kModrinthSite = "https://modrinth.com";

#define TOLM_NOT_SPACE "[^" TOLM_RE_WHITE_SPACE "]"
#define TOLM_ID "[a-z0-9_\\-]+"
#define TOLM_DEPENDENCY R"((?:(?:mod )?'([^']+)' \(([a-z0-9_\-]+)\)|([a-z0-9_\-]+)))"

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
           contains(candidate, "Improperly specified VM option") || contains(candidate, "Unrecognized option: -");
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

bool same_id(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// The game itself, the Java it runs on and its loaders, by the ids that loaders give them: a
// requirement on one of them is met by another version of the game or its loader, never by a
// mod to add, so it always reads as a version problem.
constexpr std::pair<std::string_view, std::string_view> kGameParts[] = {
    {"minecraft", "Minecraft"}, {"java", "Java"}, {"fabricloader", "Fabric Loader"}, {"quilt_loader", "Quilt Loader"}};

std::optional<std::string_view> game_part_name(std::string_view id) {
  for (const auto& [part, name] : kGameParts) {
    if (same_id(id, part)) return name;
  }
  return std::nullopt;
}

// Libraries that many mods need: disabling one keeps the game from starting, so no action does.
bool is_library(std::string_view id) {
  for (const std::string_view library : {"fabric-api", "fabric", "quilted_fabric_api", "qsl"}) {
    if (same_id(id, library)) return true;
  }
  return false;
}

// A dependency named as the game part it is; Fabric API asked for by its old id "fabric", when
// no installed mod has that id, as Fabric API (its current id).
Dependency named_dependency(Dependency dependency, const Mods& mods) {
  if (const std::optional<std::string_view> part = game_part_name(dependency.id)) {
    dependency.name = std::string(*part);
  } else if (dependency.id == "fabric" && find_installed_mod(mods, "fabric") == nullptr) {
    dependency = Dependency{"Fabric API", "fabric-api"};
  }
  return dependency;
}

Dependency dependency_of_id(std::string_view id, const Mods& mods) {
  return named_dependency(dependency_from_match(std::nullopt, std::nullopt, id, mods), mods);
}

// One problem that the mod loader reports: a mod (`mod`, found among the installed mods when it
// is) that breaks, or requires, another (`other`).
struct LoaderProblem {
  enum class Kind { kConflict, kMissing, kVersion } kind;
  std::string name;
  const InstalledMod* mod;
  Dependency other;
  std::string requirement;
  std::string_view match;
};

// The kind of a requirement: missing only when the loader says so, the dependency is no game
// part, and (for `installed_means_version`) no enabled mod has its id.
LoaderProblem::Kind requirement_kind(bool missing, const Dependency& other, const Mods& mods,
                                     bool installed_means_version) {
  if (!missing || game_part_name(other.id)) return LoaderProblem::Kind::kVersion;
  if (installed_means_version && find_installed_mod(mods, other.id) != nullptr) return LoaderProblem::Kind::kVersion;
  return LoaderProblem::Kind::kMissing;
}

// The requirement of a "requires" match without "any " before it and "version" after it.
std::string requirement_of(std::string_view requirement) {
  while (requirement.starts_with("any ")) requirement.remove_prefix(4);
  while (requirement.ends_with("version")) requirement.remove_suffix(7);
  return std::string(trim_white_space(requirement));
}

// Today's Fabric Loader: "Mod 'Name' (id) 1.0 is incompatible with ... of <D>" and
// "Mod 'Name' (id) 1.0 requires <requirement> of <D>, which is missing" (or ", but only the
// wrong version ...").
std::optional<LoaderProblem> fabric_problem(std::string_view text, const Mods& mods) {
  static const Pattern kIncompatible(R"(Mod '([^']+)' \(()" TOLM_ID
                                     R"()\)[^\n]*? is incompatible with [^\n]*?of )" TOLM_DEPENDENCY);
  static const Pattern kRequiresMod(R"(Mod '([^']+)' \(()" TOLM_ID
                                    R"()\)[^\n]*? requires ([^\n]*?) of )" TOLM_DEPENDENCY
                                    R"(,? (which is missing|but only the wrong version))");
  if (const std::optional<Match> match = kIncompatible.first_match(text)) {
    const Match& m = *match;
    return LoaderProblem{.kind = LoaderProblem::Kind::kConflict,
                         .name = text_of(m[1]),
                         .mod = find_installed_mod(mods, text_of(m[2])),
                         .other = named_dependency(dependency_from_match(m[3], m[4], m[5], mods), mods),
                         .requirement = {},
                         .match = *m[0]};
  }
  if (const std::optional<Match> match = kRequiresMod.first_match(text)) {
    const Match& m = *match;
    Dependency other = named_dependency(dependency_from_match(m[4], m[5], m[6], mods), mods);
    return LoaderProblem{.kind = requirement_kind(m[7] == "which is missing", other, mods, false),
                         .name = text_of(m[1]),
                         .mod = find_installed_mod(mods, text_of(m[2])),
                         .other = std::move(other),
                         .requirement = requirement_of(text_of(m[3])),
                         .match = *m[0]};
  }
  return std::nullopt;
}

std::string name_of_id(std::string_view id, const Mods& mods) {
  if (const InstalledMod* mod = find_installed_mod(mods, id)) return mod->name;
  return dependency_of_id(id, mods).name;
}

// Fabric Loader before 0.12, which writes mods by their ids and ranges in braces:
// "Found conflicting mods: a conflicts with {b @ [*]}", "Could not find required mod: a requires
// {b @ [>=1.0]}" and "Mod a depends on mod {b @ [*]}, which is missing!".
std::optional<LoaderProblem> old_fabric_problem(std::string_view text, const Mods& mods) {
  static const Pattern kConflict("Found conflicting mods: (" TOLM_ID ") conflicts with \\{(" TOLM_ID ") @");
  static const Pattern kNotFound("Could not find required mod: (" TOLM_ID ") requires \\{(" TOLM_ID
                                 ") @ \\[([^\\]\\n]*)\\]\\}");
  static const Pattern kDepends("Mod (" TOLM_ID ") (?:depends on|requires) mod \\{(" TOLM_ID
                                ") @ \\[([^\\]\\n]*)\\]\\}, (which is missing|but only the wrong version)");
  if (const std::optional<Match> match = kConflict.first_match(text)) {
    const Match& m = *match;
    return LoaderProblem{.kind = LoaderProblem::Kind::kConflict,
                         .name = name_of_id(*m[1], mods),
                         .mod = find_installed_mod(mods, *m[1]),
                         .other = dependency_of_id(*m[2], mods),
                         .requirement = {},
                         .match = *m[0]};
  }
  for (const Pattern* pattern : {&kNotFound, &kDepends}) {
    const std::optional<Match> match = pattern->first_match(text);
    if (!match) continue;
    const Match& m = *match;
    Dependency other = dependency_of_id(*m[2], mods);
    // "Could not find required mod" stands for a wrong version as much as for a missing mod.
    const bool missing = m.size() < 5 || m[4] == "which is missing";
    const std::string_view range = *m[3];
    return LoaderProblem{.kind = requirement_kind(missing, other, mods, true),
                         .name = name_of_id(*m[1], mods),
                         .mod = find_installed_mod(mods, *m[1]),
                         .other = std::move(other),
                         .requirement = range == "*" ? std::string() : std::string(trim_white_space(range)),
                         .match = *m[0]};
  }
  return std::nullopt;
}

// The enabled mod of a Quilt Loader problem: the jar named on the lines that follow the problem
// ("- <mods>/a.jar", "A is loaded from <mods>/a.jar", a jar inside it counting as the jar), else
// the mod whose name, or id, is the name that the problem gives.
const InstalledMod* quilt_mod(std::string_view after, std::string_view name, const Mods& mods) {
  for (int lines = 0; lines < 8 && !after.empty(); ++lines) {
    const std::string_view line = trim_white_space(next_line(after));
    if (line.starts_with("-- ")) break;
    const size_t at = line.find("<mods>");
    if (at == std::string_view::npos || at + 7 > line.size()) continue;
    std::string_view file = line.substr(at + 7);
    file = file.substr(0, std::min(file.find("!/"), file.find("!\\")));
    for (const InstalledMod& mod : mods) {
      if (mod.enabled && std::string_view(mod.file).substr(std::min<size_t>(5, mod.file.size())) == file) return &mod;
    }
    break;
  }
  for (const InstalledMod& mod : mods) {
    if (mod.enabled && mod.name == name) return &mod;
  }
  return find_installed_mod(mods, name);
}

// Quilt Loader, which writes the mod by its name and the other by its id (a Maven group and a
// colon may come first): "A breaks all versions of b, which is present!" and "A requires any
// version of b, which is missing!" (or ", but only a different version is present"). The mod is
// named as installed when its jar is found.
std::optional<LoaderProblem> quilt_problem(std::string_view text, const Mods& mods) {
  static const Pattern kBreaks(R"((?m)^(?:\[[^\n]*?\]: )?([^\n]+?) breaks (?:all versions|version [^\n]*?) of )"
                               R"((?:[a-z0-9_.\-]+:)?()" TOLM_ID R"(), which is present)");
  static const Pattern kRequiresMod(R"((?m)^(?:\[[^\n]*?\]: )?([^\n]+?) (?:transitively )?requires ([^\n]*?) of )"
                                    R"((?:[a-z0-9_.\-]+:)?()" TOLM_ID
                                    R"(), (which is missing|but only (?:a different version|different versions)))");
  for (const Pattern* pattern : {&kBreaks, &kRequiresMod}) {
    const std::optional<Match> match = pattern->first_match(text);
    if (!match) continue;
    const Match& m = *match;
    const std::string_view whole = *m[0];
    const size_t end = static_cast<size_t>(whole.data() - text.data()) + whole.size();
    std::string_view after = text.substr(end);
    next_line(after);
    const InstalledMod* mod = quilt_mod(after, *m[1], mods);
    const bool conflict = pattern == &kBreaks;
    Dependency other = dependency_of_id(conflict ? *m[2] : *m[3], mods);
    // Quilt Loader is what provides the Fabric Loader versions that a game on Quilt has.
    if (same_id(other.id, "fabricloader")) other.name = "Quilt Loader";
    const LoaderProblem::Kind kind =
        conflict ? LoaderProblem::Kind::kConflict : requirement_kind(m[4] == "which is missing", other, mods, false);
    return LoaderProblem{.kind = kind,
                         .name = mod != nullptr ? mod->name : std::string(*m[1]),
                         .mod = mod,
                         .other = std::move(other),
                         .requirement = conflict ? std::string() : requirement_of(*m[2]),
                         .match = whole};
  }
  return std::nullopt;
}

void add_disable_action(std::vector<FindingAction>& actions, const InstalledMod* mod) {
  if (mod != nullptr) actions.push_back(make_disable_action(*mod));
}

CrashFinding loader_finding(const LoaderProblem& problem, const Mods& mods) {
  std::vector<FindingAction> actions;
  switch (problem.kind) {
    case LoaderProblem::Kind::kConflict: {
      // The mod that declares the break first, the other second; a library neither.
      for (const InstalledMod* mod : {problem.mod, find_installed_mod(mods, problem.other.id)}) {
        if (mod != nullptr && !is_library(mod->id)) actions.push_back(make_disable_action(*mod));
      }
      return finding(
          "MOD-CONFLICT", "Mod conflict detected",
          fill("{} is incompatible with {}. Disable one of them to play.", {problem.name, problem.other.name}),
          {match_evidence(problem.match)}, std::move(actions));
    }
    case LoaderProblem::Kind::kMissing:
      actions.push_back(FindingAction{.kind = "modrinth",
                                      .label = fill("Find {} on Modrinth", {problem.other.name}),
                                      .url = std::string(kModrinthSite) + "/mod/" + problem.other.id});
      add_disable_action(actions, problem.mod);
      return finding(
          "MOD-MISSING", "A required mod is missing",
          fill("{0} needs {1}{2}, which isn't installed in this game. Add {1}, or disable {0}.",
               {problem.name, problem.other.name, problem.requirement.empty() ? "" : " (" + problem.requirement + ")"}),
          {match_evidence(problem.match)}, std::move(actions));
    case LoaderProblem::Kind::kVersion:
      add_disable_action(actions, problem.mod);
      return finding("MOD-VERSION", "A mod needs a different version of another mod",
                     fill("{0} needs a different version of {1} than the one installed. Update {1}, or disable {0}.",
                          {problem.name, problem.other.name}),
                     {match_evidence(problem.match)}, std::move(actions));
  }
  return {};
}

std::optional<CrashFinding> mod_loader(const Inputs& in) {
  if (!contains(in.text, "Incompatible mods found") && !contains(in.text, "Incompatible mod set") &&
      !contains(in.text, "Mod resolution failed") && !contains(in.text, "ModResolutionException") &&
      !contains(in.text, "Quilt Loader: Failed to load")) {
    return std::nullopt;
  }
  const bool quilt = contains(in.text, "Quilt Loader");
  std::optional<LoaderProblem> problem = fabric_problem(in.text, in.mods);
  if (!problem) problem = old_fabric_problem(in.text, in.mods);
  if (!problem && quilt) problem = quilt_problem(in.text, in.mods);
  if (problem) return loader_finding(*problem, in.mods);
  // Quilt Loader heads each problem with "-- Error <n> --"; Fabric Loader lists them as "- Mod".
  std::vector<std::string> evidence;
  for (std::string_view rest = in.text; quilt && !rest.empty() && evidence.size() < kModSetLines;) {
    const std::string_view line = trim_white_space(next_line(rest));
    if (!line.starts_with("-- Error ") || !line.ends_with(" --")) continue;
    // The first line that is neither blank nor the next heading.
    for (std::string_view ahead = rest; !ahead.empty();) {
      const std::string_view first = trim_white_space(next_line(ahead));
      if (first.empty()) continue;
      if (!first.starts_with("-- ")) evidence.push_back(line_evidence(first));
      break;
    }
  }
  const bool listed = !evidence.empty();
  for (std::string_view rest = in.text; !listed && !rest.empty() && evidence.size() < kModSetLines;) {
    const std::string_view line = next_line(rest);
    if (std::string_view trimmed = trim_white_space(line); trimmed.starts_with("- Mod")) {
      evidence.push_back(line_evidence(line));
    }
  }
  return finding("MOD-SET", "The mod loader rejected this mod list",
                 fill("{} found mods that cannot run together or are missing dependencies. Open the log for the exact "
                      "list, or restore a backup from before the last change.",
                      {quilt ? "Quilt" : "Fabric"}),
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

// "Mixin apply for mod a failed", "... from mod a] ... failed" (the bracket may be missing, as in
// "from mod a failed injection check") and "InvalidInjectionException" / "MixinApplyError" lines
// that name the mod after them.
std::optional<CrashFinding> mixin(const Inputs& in) {
  static const Pattern kPattern("(?:Mixin apply for mod (" TOLM_ID ") failed|from mod (" TOLM_ID
                                ")\\]?[^\\n]*?(?:failed|InvalidInjectionException|MixinApplyError)|"
                                "(?:InvalidInjectionException|MixinApplyError)[^\\n]*? from mod (" TOLM_ID "))");
  const std::optional<Match> match = kPattern.first_match(in.text);
  if (!match) return std::nullopt;
  const Match& m = *match;
  const std::string id = text_of(m[1] ? m[1] : m[2] ? m[2] : m[3]);
  const InstalledMod* mod = find_installed_mod(in.mods, id);
  std::vector<FindingAction> actions;
  if (mod != nullptr) actions.push_back(make_disable_action(*mod));
  return finding("MIXIN", "A mod is not compatible with this game version",
                 fill("{} failed while changing Minecraft's code. It is usually built for a different Minecraft "
                      "version. Disable it or install a version made for this game.",
                      {mod != nullptr ? mod->name : id}),
                 {match_evidence(*m[0])}, std::move(actions));
}

// The name of the mod that holds the class `type` ("/" between its parts): the enabled mod whose
// jar holds the class's package, else the enabled mod whose id is one of the package's parts,
// else "A mod".
std::string class_owner(std::string_view type, const Mods& mods) {
  const size_t last = type.rfind('/');
  if (last == std::string_view::npos) return "A mod";
  std::string_view packages = type.substr(0, last);
  if (const InstalledMod* mod = find_mod_of_package(mods, packages)) return mod->name;
  while (!packages.empty()) {
    const size_t end = packages.find('/');
    const std::string_view part = packages.substr(0, end);
    if (const InstalledMod* mod = part.empty() ? nullptr : find_installed_mod(mods, part)) return mod->name;
    packages.remove_prefix(end == std::string_view::npos ? packages.size() : end + 1);
  }
  return "A mod";
}

// Whether the class `type` ("/" between its parts) is one of the game's own or its loader's. A
// Minecraft class under its intermediary name ("net/minecraft/class_2540") is not: the loader
// hands the game's classes to mods under those names, and such a class turns newer when a mod's
// mixin, built for a newer Java, is applied to it.
bool is_game_class(std::string_view type) {
  if (type.starts_with("net/minecraft/")) {
    const std::string_view rest = type.substr(14);
    return !(rest.starts_with("class_") && rest.size() > 6 && rest[6] >= '0' && rest[6] <= '9');
  }
  return type.starts_with("com/mojang/") || type.starts_with("net/fabricmc/loader/") ||
         type.starts_with("org/quiltmc/loader/");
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
  static const Pattern kPattern("UnsupportedClassVersionError: ?(" TOLM_NOT_SPACE
                                "+)[^\\n]*?class file version ([" TOLM_RE_DIGIT "]+)");
  const std::optional<Match> match = kPattern.first_match(in.text);
  if (!match) return std::nullopt;
  std::string type(*(*match)[1]);
  std::replace(type.begin(), type.end(), '.', '/');
  const std::string java = java_of_class_version(*(*match)[2]);
  if (is_game_class(type)) {
    return finding("JAVA-VERSION", "Minecraft needs a newer Java",
                   fill("Minecraft needs Java {}, newer than the Java this game was started with. Check the JVM "
                        "options in Game settings, or use Verify / reinstall so the game gets the Java it needs, then "
                        "play again.",
                        {java}),
                   {match_evidence(*(*match)[0])}, {settings_action()});
  }
  return finding(
      "JAVA-VERSION", "A mod needs a newer Java",
      fill("{} was built for Java {}, newer than the Java this Minecraft version uses. Use a version of that "
           "mod made for this game.",
           {class_owner(type, in.mods), java}),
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

// The line of `text` that holds `part` (a view into `text`), as evidence.
std::vector<std::string> line_holding(std::string_view text, std::string_view part) {
  const size_t at = static_cast<size_t>(part.data() - text.data());
  const size_t start = text.rfind('\n', at);
  std::string_view rest = text.substr(start == std::string_view::npos ? 0 : start + 1);
  return {line_evidence(next_line(rest))};
}

std::optional<CrashFinding> graphics(const Inputs& in) {
  std::optional<std::string_view> phrase =
      first_contained(in.text, {"WGL: The driver does not appear to support OpenGL", "Pixel format not accelerated",
                                "GLFW error 65542", "GLFW error 65543", "GLFW error 65544"});
  if (!phrase && contains(in.text, "EXCEPTION_ACCESS_VIOLATION")) {
    phrase =
        first_contained(in.text, {"atio6axx.dll", "nvoglv64.dll", "ig9icd64.dll", "ig75icd64.dll", "ig7icd64.dll"});
  }
  std::vector<std::string> evidence;
  if (phrase) {
    evidence = first_line_containing(in.text, *phrase);
  } else if (first_contained(in.text, {"_dri.so", "libGLX_", "libnvidia-", "libvulkan_"})) {
    // The same crash as Linux reports it: a native frame, "[library+0x...]", in a Mesa or vendor
    // driver library.
    static const Pattern kFrame(
        R"(\[(?:[A-Za-z0-9_]+_dri|libGLX_[A-Za-z0-9_]+|libnvidia-[A-Za-z0-9_.\-]+?|libvulkan_[A-Za-z0-9_]+)\.so[^\]\s+]*\+0x)");
    const std::optional<Match> match = kFrame.first_match(in.text);
    if (!match) return std::nullopt;
    evidence = line_holding(in.text, *(*match)[0]);
  } else {
    return std::nullopt;
  }
  return finding("GRAPHICS", "Graphics driver problem",
                 "Minecraft could not use your graphics card correctly. Update the graphics driver from your GPU maker "
                 "(NVIDIA, AMD or Intel), then play again. Shader packs can also trigger this.",
                 std::move(evidence), {log_action()});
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
