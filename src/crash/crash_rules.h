// The crash rules: a fixed list of tests over a failed session's log and crash report, its mods
// and its memory, tried in order; the first that matches explains the crash as a CrashFinding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crash/crash.h"
#include "crash/installed_mods.h"

namespace tolm::crash {

// The first finding of the rules JVM-OPTION, HEAP-RESERVE, DUPLICATE, the mod loader's
// (MOD-CONFLICT, MOD-MISSING, MOD-VERSION, MOD-SET), RENDERER-CONFLICT, MIXIN, JAVA-VERSION,
// OUT-OF-MEMORY and GRAPHICS over the text made of `log_text`, a line feed and `crash_text`
// (both valid UTF-8), the mods, the game's memory in MB and the machine's total memory in MiB; or
// nothing. Pure; any thread.
std::optional<CrashFinding> classify_crash(std::string_view log_text, std::string_view crash_text,
                                           const std::vector<InstalledMod>& mods, uint32_t memory_mb,
                                           uint64_t total_memory_mib);

// The "disable" action of `mod`: "Disable <name> and play", its file as the path.
FindingAction make_disable_action(const InstalledMod& mod);

// The first line of `text` holding `needle`, white space trimmed and cut to 240 characters, as a
// list of one; an empty list when no line holds it.
std::vector<std::string> first_line_containing(std::string_view text, std::string_view needle);

// A dependency of a loader message: written as "mod '<name>' (<id>)", as a bare id (named after
// the enabled mod with that id, else pretty_mod_name), or not at all ("another mod", no id).
struct Dependency {
  std::string name;
  std::string id;
};
Dependency dependency_from_match(const std::optional<std::string_view>& name, const std::optional<std::string_view>& id,
                                 const std::optional<std::string_view>& bare_id, const std::vector<InstalledMod>& mods);

// A mod id as words: split at '-' and '_', "api" as "API", every other piece with its first
// character upper-cased ("cloth_config" reads "Cloth Config"). Pure.
std::string pretty_mod_name(std::string_view id);

// A memory figure in MB as GB: the shortest decimal text that reads back as MB / 1024 ("4",
// "2.5", "4.8828125"). Pure.
std::string gb_text(uint64_t megabytes);

}  // namespace tolm::crash
