// The synchronous content run: the three content installs take the busy flag in the dispatcher
// and run inside the dispatch call, which answers when they end. Meanwhile every other request
// is still answered, and `cancel` reaches the install through Core.cancel.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/core.h"

namespace tolm::commands {

// Takes the busy lease (failing with kAnotherOperation, having changed and recorded nothing,
// when the runner is taken), clears Core.cancel and runs `body`, a thrown fault becoming
// kInternalFailure. A failure is recorded as "failed" for the text `gameId` of `args` when there
// is one (a cancelled run included) before the lease is released, so that no starter can win the
// runner and have its "planning" record overwritten; "state-changed" comes last. Answers the
// body's result.
Result<nlohmann::json> run_content_operation(model::Core& core, const nlohmann::json& args,
                                             const std::function<Result<nlohmann::json>()>& body);

}  // namespace tolm::commands
