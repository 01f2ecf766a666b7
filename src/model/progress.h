// The current operation record and the cancel flag, as long operations report and test them.
// Any thread may call these.
#pragma once

#include <string>

#include "base/result.h"
#include "model/core.h"

namespace tolm::model {

inline constexpr const char* kCancelled = "Cancelled. Verified files are kept for the next attempt.";

// Stores `record` as the current one, then (with the lock released) emits it as the event
// "operation" when Core has a shell. Stored first, so a snapshot read in answer to the event
// shows this record or a later one. A failed emit is dropped.
void emit_operation(Core& core, Operation record);

// Records a new phase: the id of the record Core holds (a new UUID version 4 only while it holds
// none), the given game id (may be empty), phase and message, progress 0 and no error.
void report_phase(Core& core, const std::string& game_id, Phase phase, const std::string& message);

// Fails with kCancelled while the cancel flag is set; never clears it.
Status check_cancelled(const Core& core);

}  // namespace tolm::model
