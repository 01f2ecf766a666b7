// handle_dispatch: the single entry of the page's 91 operations. For each request it applies the
// storage-migration gate, looks the op up (exact, case-sensitive), applies the op's guard and
// runs its handler, whose value or failure text is the answer, passed on unchanged.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/reply_text.h"
#include "base/result.h"
#include "commands/context.h"
#include "model/core.h"

namespace tolm::commands {

class Dispatcher {
 public:
  explicit Dispatcher(DispatchContext context);

  // One request. `args` that is not an object counts as an object without keys. Fails with
  // kUnknownCommand for a name that is not one of the 91, the migration gate's texts, the
  // guards' texts, "Missing <key>." or the handler's text. A fault that escapes an op (which the
  // program does not expect) is not caught here: it reaches the caller, whose one frame at the
  // edge of the page's calls answers it. Runs on the calling thread; many may run at once.
  Result<ReplyValue> handle_dispatch(const std::shared_ptr<model::Core>& core, std::string_view op,
                                     const nlohmann::json& args) const;

  const DispatchContext& context() const { return context_; }

 private:
  DispatchContext context_;
};

}  // namespace tolm::commands
