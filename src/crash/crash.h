// Crash analysis of failed game sessions: the coded finding the exit monitor stores as
// logs/tolm-crash.json in the game folder and sends to the page as "crash-diagnosis".
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/redaction.h"
#include "model/core.h"
#include "platform/system_info.h"

namespace tolm::crash {

// What crash analysis works with besides Core: the probe of the machine's total memory, which the
// memory rules weigh the game's memory against (an empty probe counts as a machine of 0 MiB), and
// the user's home folder, which evidence hides. Built once by the program; it outlives every call.
struct Crash {
  platform::TotalMemoryProbe total_memory;
  diagnostics::HomeFolder home_folder{};
};

// One suggested action of a finding; absent members are left out of its JSON form.
struct FindingAction {
  std::string kind{};  // "disable", "memory", "settings", "log" or "modrinth"
  std::string label{};
  std::optional<std::string> path{};  // "disable": the mod's file, "mods/<name>"
  std::optional<uint64_t> value{};    // "memory": the memory in MB to give the game
  std::optional<std::string> url{};   // "modrinth": the missing mod's page

  bool operator==(const FindingAction&) const = default;
};

// A coded finding; its JSON form keeps the fields in declared order.
struct CrashFinding {
  std::string code{};  // "TOLM-CRASH-..."
  std::string title{};
  std::string summary{};
  std::vector<std::string> evidence{};   // 0 to 4 lines
  std::vector<FindingAction> actions{};  // 0 to 2, the one to offer first at the head

  bool operator==(const CrashFinding&) const = default;
};

// The finding as the crash file and the "crash-diagnosis" event carry it: code, title, summary,
// evidence, actions, in that order; each action's kind and label, then path, value (a JSON
// integer) and url where present. Pure.
nlohmann::ordered_json finding_json(const CrashFinding& finding);

// The finding of the game's last session that started at `session_start`, or nothing when no
// rule matches: the log text (`output`, the session's own output as it came, when the caller
// kept it; else the last 4 MiB of logs/tolm-latest.log, which is redacted), the last 4 MiB of the
// newest crash-reports/*.txt last written at or after the start (a later listed one winning a
// tie), the installed mods, the game's memory and the machine's go to classify_crash, and the
// finding's title, summary, evidence lines and action labels are redacted of the `session`'s
// secrets (its access token and player), of every account's name and UUID and of the home folder
// (the library's lock is held only to copy the game and the accounts). Never fails: an
// unknown game, a bad folder, missing or unreadable files narrow the evidence. Any thread; blocks
// on the files.
std::optional<CrashFinding> collect_crash_evidence(const Crash& crash, model::Core& core, std::string_view game_id,
                                                   std::chrono::system_clock::time_point session_start,
                                                   const std::optional<std::string>& output = std::nullopt,
                                                   const diagnostics::KnownSecrets& session = {});

// The last 4,194,304 bytes of the regular file at `path` (all of a smaller one) decoded as UTF-8,
// each invalid or cut sequence becoming U+FFFD; "" for a file that is missing, not a regular
// file or cannot be opened. A read error keeps what was read before it.
std::string read_log_tail(const std::filesystem::path& path);

}  // namespace tolm::crash
