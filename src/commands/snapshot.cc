#include "commands/snapshot.h"

#include "accounts/build_configuration.h"
#include "accounts/capabilities.h"
#include "platform/version.h"

namespace tolm::commands {

nlohmann::json build_snapshot(model::Core& core, const DispatchContext& context) {
  const uint64_t memory = context.total_memory().value_or(0);
  // Only the copy is made under the lock; the one serialisation of the library follows outside it,
  // so a large library holds up no change while the page's form is built.
  const model::Data library = core.state.with([](const model::Data& held) { return held; });
  nlohmann::json data = model::serialize_data(library);
  nlohmann::json operation = core.operation.with([](const std::optional<model::Operation>& held) -> nlohmann::json {
    if (!held) return nullptr;
    return nlohmann::json(model::operation_json(*held));
  });
  nlohmann::json running = core.running.with([](const std::map<std::string, model::GameSession>& games) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [id, session] : games) object[id] = session.pid;
    return object;
  });
  return {
      {"capabilities",
       {{"microsoft", accounts::account_capabilities("microsoft")},
        {"offline", accounts::account_capabilities("offline")}}},
      {"configuration", accounts::snapshot_configuration(context.build_config())},
      {"data", std::move(data)},
      {"freeDisk", context.free_space(core.data_dir)},
      {"operation", std::move(operation)},
      {"ramMB", memory >> 20},
      {"root", core.data_dir.string()},
      {"running", std::move(running)},
      {"version", kProgramVersion},
  };
}

}  // namespace tolm::commands
