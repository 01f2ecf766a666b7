#include "commands/dispatcher.h"

#include <utility>

#include "commands/messages.h"
#include "commands/migration_gate.h"
#include "commands/op_table.h"

namespace tolm::commands {
namespace {

Status apply_guard(model::Core& core, const OpRow& row) {
  switch (row.guard) {
    case Guard::kNone:
      return ok_status();
    case Guard::kChange:
      if (core.busy.load()) return fail(kChangeGuard);
      return ok_status();
    case Guard::kReview:
      if (core.busy.load()) return fail(kReviewGuard);
      core.cancel.exchange(false);
      return ok_status();
    case Guard::kBusy:
      if (core.busy.load()) return fail(row.busy_message);
      return ok_status();
  }
  return ok_status();
}

}  // namespace

Dispatcher::Dispatcher(DispatchContext context) : context_(std::move(context)) {}

Result<ReplyValue> Dispatcher::handle_dispatch(const std::shared_ptr<model::Core>& core, std::string_view op,
                                               const nlohmann::json& args) const {
  const OpRow* row = find_operation(op);
  TOLM_TRY(apply_migration_gate(*core, context_.folders, row != nullptr && row->migration_exempt));
  if (row == nullptr) return fail(kUnknownCommand);
  TOLM_TRY(apply_guard(*core, *row));
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  return row->handler(Request{op, args.is_object() ? args : kNoArguments, core, context_});
}

}  // namespace tolm::commands
