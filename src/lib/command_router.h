// The program's three page commands as the shell sees them: `dispatch` {op, args}, `check_update`
// and `install_update`. The setup hook builds the router around Core.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "base/reply_text.h"
#include "base/result.h"
#include "commands/messages.h"

namespace tolm::lib {

// Each call may run on any pool thread, several at once; an implementation orders what it must.
// A thrown exception is caught by answer_command and answered as "Operation worker failed.".
class CommandRouter {
 public:
  virtual ~CommandRouter() = default;
  // One page operation; `args` is passed on as the page sent it.
  virtual Result<ReplyValue> dispatch(const std::string& op, const nlohmann::json& args) = 0;
  virtual Result<ReplyValue> check_update() = 0;
  virtual Result<ReplyValue> install_update() = 0;
};

// The one frame of a page command that catches: runs `work` and answers its result, or
// "Operation worker failed." for a fault that escapes it (which the program does not expect), so
// that later commands are unharmed. Long operations fault on their own job thread, whose frame
// records its own failure.
inline Result<ReplyValue> answer_command(const std::function<Result<ReplyValue>()>& work) noexcept {
  try {
    return work();
  } catch (...) {
    return fail(commands::kOperationWorkerFailed);
  }
}

}  // namespace tolm::lib
