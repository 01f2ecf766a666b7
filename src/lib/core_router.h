// The router of the page's three commands in the running program: `dispatch` goes to the
// dispatcher with the one Core, `check_update` and `install_update` to the update services of the
// program, which read the build configuration anew at each call.
#pragma once

#include <memory>
#include <string>

#include "commands/context.h"
#include "commands/dispatcher.h"
#include "lib/command_router.h"
#include "lib/program_services.h"
#include "model/core.h"

namespace tolm::lib {

class CoreRouter final : public CommandRouter {
 public:
  CoreRouter(std::shared_ptr<model::Core> core, std::shared_ptr<const ProgramServices> services,
             commands::DispatchContext context)
      : core_(std::move(core)), services_(std::move(services)), dispatcher_(std::move(context)) {}

  // Any thread, several at once.
  Result<ReplyValue> dispatch(const std::string& op, const nlohmann::json& args) override;
  Result<ReplyValue> check_update() override;
  Result<ReplyValue> install_update() override;

 private:
  const std::shared_ptr<model::Core> core_;
  const std::shared_ptr<const ProgramServices> services_;
  const commands::Dispatcher dispatcher_;
};

}  // namespace tolm::lib
