// The record of the current long operation, as the page follows it through the event
// "operation" and the snapshot.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolm::model {

// The phases the program records. Code passes these values; only the JSON forms of a record
// carry the phase's text.
enum class Phase {
  kPlanning,
  kDownloading,
  kRuntime,
  kVerifying,
  kLaunching,
  kRunning,
  kAuthenticating,
  kImporting,
  kBackup,
  kCopying,
  kReady,
  kFailed,
  kCancelled,
};

// "planning", "downloading", "runtime", "verifying", "launching", "running", "authenticating",
// "importing", "backup", "copying", "ready", "failed", "cancelled".
std::string_view phase_text(Phase phase);

struct Operation {
  std::string id;
  std::string game_id;  // empty when the operation concerns no game
  Phase phase = Phase::kPlanning;
  std::string message;
  uint64_t done = 0;   // progress so far (bytes for downloads and copies)
  uint64_t total = 0;  // the expected end of `done`; 0 when there is none
  uint64_t files = 0;
  uint64_t speed = 0;                // bytes per second
  std::optional<std::string> error;  // only in a job's "failed" record

  bool operator==(const Operation&) const = default;
};

// The nine members id, gameId, phase, message, done, total, files, speed, error in that order;
// an absent error is null. The snapshot carries the same members in byte order.
nlohmann::ordered_json operation_json(const Operation& operation);

}  // namespace tolm::model
