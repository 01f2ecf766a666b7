#include "model/progress.h"

#include <utility>

#include "base/uuid.h"

namespace tolm::model {

void emit_operation(Core& core, Operation record) {
  core.operation.with([&](std::optional<Operation>& held) { held = record; });
  core.emit("operation", operation_json(record));
}

void report_phase(Core& core, const std::string& game_id, Phase phase, const std::string& message) {
  std::optional<std::string> id =
      core.operation.with([](const std::optional<Operation>& held) -> std::optional<std::string> {
        if (!held) return std::nullopt;
        return held->id;
      });
  Operation record;
  record.id = id ? std::move(*id) : new_uuid_v4();
  record.game_id = game_id;
  record.phase = phase;
  record.message = message;
  emit_operation(core, std::move(record));
}

Status check_cancelled(const Core& core) { return core.cancel.load() ? Status(fail(kCancelled)) : ok_status(); }

}  // namespace tolm::model
