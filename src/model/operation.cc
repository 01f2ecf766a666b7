#include "model/operation.h"

namespace tolm::model {

std::string_view phase_text(Phase phase) {
  switch (phase) {
    case Phase::kPlanning:
      return "planning";
    case Phase::kDownloading:
      return "downloading";
    case Phase::kRuntime:
      return "runtime";
    case Phase::kVerifying:
      return "verifying";
    case Phase::kLaunching:
      return "launching";
    case Phase::kRunning:
      return "running";
    case Phase::kAuthenticating:
      return "authenticating";
    case Phase::kImporting:
      return "importing";
    case Phase::kBackup:
      return "backup";
    case Phase::kCopying:
      return "copying";
    case Phase::kReady:
      return "ready";
    case Phase::kFailed:
      return "failed";
    case Phase::kCancelled:
      return "cancelled";
  }
  return "failed";
}

nlohmann::ordered_json operation_json(const Operation& operation) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = operation.id;
  out["gameId"] = operation.game_id;
  out["phase"] = phase_text(operation.phase);
  out["message"] = operation.message;
  out["done"] = operation.done;
  out["total"] = operation.total;
  out["files"] = operation.files;
  out["speed"] = operation.speed;
  out["error"] = operation.error ? nlohmann::ordered_json(*operation.error) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace tolm::model
