#include "commands/snapshot.h"

#include "accounts/build_configuration.h"
#include "accounts/capabilities.h"
#include "base/json_text.h"
#include "base/version.h"

namespace tolm::commands {
namespace {

void append_value(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ReplyValue build_snapshot(model::Core& core, const DispatchContext& context) {
  const uint64_t memory = context.total_memory().value_or(0);
  // Only the copy is made under the lock; the one serialisation of the library follows outside it,
  // so a large library holds up no change while the page's form is written.
  const model::Data library = core.state.with([](const model::Data& held) { return held; });
  const nlohmann::json operation =
      core.operation.with([](const std::optional<model::Operation>& held) -> nlohmann::json {
        if (!held) return nullptr;
        return nlohmann::json(model::operation_json(*held));
      });
  const nlohmann::json running = core.running.with([](const std::map<std::string, model::GameSession>& games) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [id, session] : games) object[id] = session.pid;
    return object;
  });
  const nlohmann::json capabilities = {{"microsoft", accounts::account_capabilities("microsoft")},
                                       {"offline", accounts::account_capabilities("offline")}};

  // The nine keys in byte order, the library written straight into the text: a value of the whole
  // library would cost more to build than the text does.
  std::string text;
  text.reserve(1024 + library.games.size() * 512);
  text += "{\"capabilities\":";
  append_value(text, capabilities);
  text += ",\"configuration\":";
  append_value(text, accounts::snapshot_configuration(context.build_config()));
  text += ",\"data\":";
  model::append_data_page_text(text, library);
  text += ",\"freeDisk\":";
  append_json_number(text, context.free_space(core.data_dir));
  text += ",\"operation\":";
  append_value(text, operation);
  text += ",\"ramMB\":";
  append_json_number(text, memory >> 20);
  text += ",\"root\":";
  append_json_string(text, core.data_dir.string());
  text += ",\"running\":";
  append_value(text, running);
  text += ",\"version\":";
  append_json_string(text, kProgramVersion);
  text += '}';
  return ReplyValue::written(std::move(text));
}

}  // namespace tolm::commands
