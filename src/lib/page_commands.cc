#include "lib/page_commands.h"

namespace tolm::lib {

using nlohmann::json;

void PageCommands::set_router(std::shared_ptr<CommandRouter> router) {
  std::lock_guard lock(mutex_);
  router_ = std::move(router);
}

std::shared_ptr<CommandRouter> PageCommands::router() const {
  std::lock_guard lock(mutex_);
  return router_;
}

void PageCommands::route_command(const std::string& name, const json& request, CommandReply reply) {
  std::function<Result<ReplyValue>(CommandRouter&)> work;
  if (name == "dispatch") {
    const auto op = request.is_object() ? request.find("op") : request.end();
    if (!request.is_object() || op == request.end() || !op->is_string()) {
      reply(fail("The dispatch command needs a text op."));
      return;
    }
    const auto args = request.find("args");
    // Absent (null) args become {}; every other value goes on unchanged for the dispatcher to judge.
    json given = args == request.end() || args->is_null() ? json::object() : *args;
    work = [op = op->get<std::string>(), args = std::move(given)](CommandRouter& router) {
      return router.dispatch(op, args);
    };
  } else if (name == "check_update") {
    work = [](CommandRouter& router) { return router.check_update(); };
  } else if (name == "install_update") {
    work = [](CommandRouter& router) { return router.install_update(); };
  } else {
    reply(fail("Unknown command " + name + "."));
    return;
  }
  std::shared_ptr<CommandRouter> target = router();
  if (!target) {
    reply(fail("TOLM is still starting."));
    return;
  }
  pool_.submit([target = std::move(target), work = std::move(work), reply = std::move(reply)] {
    reply(answer_command([&] { return work(*target); }));
  });
}

}  // namespace tolm::lib
