// The program's three page commands as the shell sees them: `dispatch` {op, args}, `check_update`
// and `install_update`. The setup hook builds the real router around Core; until the dispatcher
// and the update services exist, PendingRouter stands in.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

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

// What the window-close rule and the tray's Quit read of the running program (Core.busy, and
// whether Core.running holds a game). Any thread.
class Activity {
 public:
  virtual ~Activity() = default;
  virtual bool busy() const = 0;
  virtual bool game_running() const = 0;
};

// The stand-in of a build whose dispatcher is not there yet: `snapshot` answers an empty library
// and every other call "This part of TOLM isn't available in this build yet.". Never busy.
class PendingRouter final : public CommandRouter, public Activity {
 public:
  Result<nlohmann::json> dispatch(const std::string& op, const nlohmann::json& args) override;
  Result<nlohmann::json> check_update() override;
  Result<nlohmann::json> install_update() override;
  bool busy() const override { return false; }
  bool game_running() const override { return false; }
};

inline constexpr char kNotAvailable[] = "This part of TOLM isn't available in this build yet.";
inline constexpr char kWorkerFailed[] = "Operation worker failed.";

// The work of `dispatch` on a pool thread: absent (null) args become {}, every other value is
// passed unchanged; a fault escaping the router becomes "Operation worker failed.".
Result<nlohmann::json> dispatch_blocking_task(CommandRouter& router, const std::string& op, nlohmann::json args);

}  // namespace tolm::lib
