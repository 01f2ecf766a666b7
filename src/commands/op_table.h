// The 91 operations of the page: one row each, with its exact, case-sensitive name, what the
// dispatcher applies before its handler runs, and the handler. The rows are defined beside their
// handlers in ops/<subsystem>_ops.cc and joined here, in the page's order of the subsystems.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "base/reply_text.h"
#include "base/result.h"
#include "commands/context.h"
#include "model/core.h"

namespace tolm::commands {

enum class Guard {
  kNone,
  // Refused with kChangeGuard while Core.busy is set; nothing else is read or changed.
  kChange,
  // Refused with kReviewGuard while Core.busy is set; otherwise Core.cancel is cleared.
  kReview,
  // Refused with the op's `busy_message` while Core.busy is set, before any argument is read.
  kBusy,
};

struct Request {
  std::string_view op;
  // The request's arguments: always an object (a value that is not an object is {}).
  const nlohmann::json& args;
  const std::shared_ptr<model::Core>& core;
  const DispatchContext& context;

  const Services& services() const { return *context.services; }
};

// A handler runs after the migration gate and the op's guard; it reads its arguments in its own
// order, the first failing one ending the request, and answers one value or one failure text
// that reaches the page unchanged. Handlers run on the dispatching thread, several at once.
using Handler = Result<ReplyValue> (*)(const Request& request);

struct OpRow {
  std::string_view name;
  // Answered while a storage relocation waits for the restart.
  bool migration_exempt = false;
  Guard guard = Guard::kNone;
  const char* busy_message = nullptr;  // for Guard::kBusy
  Handler handler = nullptr;
};

// All 91, grouped by the subsystem that owns them.
std::span<const OpRow> operation_rows();

// The row of that exact name, or null.
const OpRow* find_operation(std::string_view name);

}  // namespace tolm::commands
