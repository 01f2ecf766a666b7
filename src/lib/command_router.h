// The program's three page commands as the shell sees them: `dispatch` {op, args}, `check_update`
// and `install_update`. The setup hook builds the router around Core.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"

namespace tolm::lib {

// Each call may run on any pool thread, several at once; an implementation orders what it must.
// A thrown exception is caught by the caller and answered as "Operation worker failed.".
class CommandRouter {
 public:
  virtual ~CommandRouter() = default;
  // One page operation; `args` is {} when the page sent none or null.
  virtual Result<nlohmann::json> dispatch(const std::string& op, const nlohmann::json& args) = 0;
  virtual Result<nlohmann::json> check_update() = 0;
  virtual Result<nlohmann::json> install_update() = 0;
};

inline constexpr char kWorkerFailed[] = "Operation worker failed.";

// The work of `dispatch` on a pool thread: absent (null) args become {}, every other value is
// passed unchanged; a fault escaping the router becomes "Operation worker failed.".
Result<nlohmann::json> dispatch_blocking_task(CommandRouter& router, const std::string& op, nlohmann::json args);

}  // namespace tolm::lib
