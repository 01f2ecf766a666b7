// Crash analysis of failed game sessions: the coded finding the exit monitor stores as
// logs/tolm-crash.json in the game folder and sends to the page as "crash-diagnosis".
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/core.h"

namespace tolm::crash {

// What crash analysis works with besides Core. It reads only the game's own files and so holds
// nothing yet.
struct Crash {};

// One suggested action of a finding; absent members are left out of its JSON form.
struct FindingAction {
  std::string label;
  std::string kind;  // "disable", "settings", "memory", "modrinth", ...
  std::optional<std::string> path;
  std::optional<std::string> value;
  std::optional<std::string> url;

  bool operator==(const FindingAction&) const = default;
};

// A coded finding; its JSON form keeps the fields in declared order.
struct CrashFinding {
  std::string code;  // "TOLM-CRASH-..."
  std::string title;
  std::string summary;
  std::vector<std::string> evidence;
  std::vector<FindingAction> actions;

  bool operator==(const CrashFinding&) const = default;
};

// The finding as the crash file and the "crash-diagnosis" event carry it: code, title, summary,
// evidence, actions, in that order; each action's label and kind, then path, value and url where
// present. Pure.
nlohmann::ordered_json finding_json(const CrashFinding& finding);

// The finding of the game's last session that started at `session_start`, or nothing when no
// rule matches. Reads the game's log, its newest crash report and its mods. Never fails.
std::optional<CrashFinding> collect_crash_evidence(const Crash& crash, model::Core& core, std::string_view game_id,
                                                   std::chrono::system_clock::time_point session_start);

}  // namespace tolm::crash
