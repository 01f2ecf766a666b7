// The handlers behind the op names. Every op of the op table has exactly one handler, in one of
// two tables: the ops answered by a service of another module or by a starter, and the
// dispatcher's own small handlers. A handler runs after the migration gate and the op's guard;
// it reads its arguments in its own order, the first failing one ending the request, and answers
// one JSON value or one failure text that reaches the page unchanged. Handlers run on the
// dispatching thread, several at once.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/context.h"
#include "model/core.h"
#include "platform/result.h"

namespace tolm::commands {

struct Request {
  std::string_view op;
  // The request's arguments: always an object (a value that is not an object is {}).
  const nlohmann::json& args;
  const std::shared_ptr<model::Core>& core;
  const DispatchContext& context;
};

using Handler = Result<nlohmann::json> (*)(const Request& request);
using HandlerTable = std::map<std::string_view, Handler>;

// The ops that call a service of another module (passing its reply and messages on) or a starter.
const HandlerTable& routed_handlers();

// The dispatcher's own handlers: the library and its selections, the window, links and folders,
// reports, crash files and logs, and the small pieces of glue in front of some services and
// starters.
const HandlerTable& inline_handlers();

}  // namespace tolm::commands
