#include "model/operation.h"

namespace tolm::model {

nlohmann::ordered_json operation_json(const Operation& operation) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = operation.id;
  out["gameId"] = operation.game_id;
  out["phase"] = operation.phase;
  out["message"] = operation.message;
  out["done"] = operation.done;
  out["total"] = operation.total;
  out["files"] = operation.files;
  out["speed"] = operation.speed;
  out["error"] = operation.error ? nlohmann::ordered_json(*operation.error) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace tolm::model
