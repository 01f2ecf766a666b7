// route_command: the router of the page's three commands, installed in the shell. Each command
// runs on the blocking pool, never on the main loop, so several run at once and a long one holds
// only its own call.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "base/reply_text.h"
#include "base/result.h"
#include "lib/blocking_pool.h"
#include "lib/command_router.h"

namespace tolm::lib {

// Receives a command's answer once, on a pool thread (or at once, for a refused call).
using CommandReply = std::function<void(Result<ReplyValue>)>;

class PageCommands {
 public:
  explicit PageCommands(BlockingPool& pool) : pool_(pool) {}

  // The router the setup hook built; until then every command fails with "TOLM is still
  // starting.". Any thread.
  void set_router(std::shared_ptr<CommandRouter> router);

  // `request` is what the page passed: for "dispatch" an object with a text `op` and an optional
  // `args`; the update commands read nothing. A name other than the three fails with
  // "Unknown command <name>." and a dispatch without a text op with "The dispatch command needs
  // a text op."; the router is not called then. Any thread.
  void route_command(const std::string& name, const nlohmann::json& request, CommandReply reply);

 private:
  std::shared_ptr<CommandRouter> router() const;

  BlockingPool& pool_;
  mutable std::mutex mutex_;
  std::shared_ptr<CommandRouter> router_;
};

}  // namespace tolm::lib
