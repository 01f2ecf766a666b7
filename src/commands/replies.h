// The shapes an op's answer commonly takes once its work is done.
#pragma once

#include <nlohmann/json.hpp>

#include "base/reply_text.h"
#include "base/result.h"
#include "commands/op_table.h"
#include "commands/snapshot.h"

namespace tolm::commands {

// An op's answer: a JSON value or pre-written text (the snapshot), or the failure.
using Reply = Result<ReplyValue>;

// true, or the failure.
inline Reply answer_true(const Status& status) {
  if (!status.ok()) return status.failure();
  return nlohmann::json(true);
}

// The snapshot after the work, or the work's failure.
inline Reply answer_snapshot(const Request& request, const Status& status) {
  if (!status.ok()) return status.failure();
  return build_snapshot(*request.core, request.context);
}

}  // namespace tolm::commands
