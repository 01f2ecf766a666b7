// Versions, installation and launch: the catalogs and loader lists, the plan summary, the
// install, launch and stop of a game, its environment check and log, and its duplicate.
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "commands/arguments.h"
#include "commands/messages.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "engine/engine.h"
#include "library/game_content.h"
#include "model/library.h"
#include "servers/servers.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

Reply answer_list(const Result<std::vector<std::string>>& list) {
  if (!list.ok()) return list.failure();
  return json(list.value());
}

Reply versions(const Request& r) { return catalog::list_versions(r.services().catalog); }

Reply fabric(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  return catalog::fabric_loaders(r.services().catalog, version);
}

Reply quilt(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  return catalog::quilt_loaders(r.services().catalog, version);
}

Reply fabric_games(const Request& r) { return answer_list(catalog::fabric_game_versions(r.services().catalog)); }
Reply quilt_games(const Request& r) { return answer_list(catalog::quilt_game_versions(r.services().catalog)); }
Reply fabric_loaders(const Request& r) { return catalog::fabric_loader_list(r.services().catalog); }
Reply quilt_loaders(const Request& r) { return catalog::quilt_loader_list(r.services().catalog); }

Reply plan(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  const std::optional<std::string> loader = optional_str_arg(r.args, "loader");
  TOLM_ASSIGN_OR_RETURN(const engine::Plan planned, engine::build_plan(r.services().engine, *r.core, version, loader));
  return json{{"bytes", planned.bytes},
              {"disk", planned.disk},
              {"files", planned.artifacts.size()},
              {"free", r.context.free_space(r.core->data_dir)},
              {"java", planned.java}};
}

Reply install(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  return start_install(r.context, r.core, id);
}

Reply launch(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  const std::optional<std::string> server = optional_str_arg(r.args, "server");
  if (!server || server->empty()) return start_launch(r.context, r.core, id, std::nullopt);
  TOLM_ASSIGN_OR_RETURN(const servers::ServerAddress address, servers::parse_server_address(*server));
  return start_launch(r.context, r.core, id, engine::JoinServer{address.host, address.port});
}

Reply stop(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_true(engine::stop_game(r.services().engine, *r.core, id));
}

Reply doctor(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(std::vector<json> rows,
                        engine::check_game_environment(r.services().engine, *r.core, id, r.context.free_space));
  return json(std::move(rows));
}

Reply game_log(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(std::string text, library::read_game_log(*r.core, id));
  return json(std::move(text));
}

Reply duplicate(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return start_duplicate(r.context, r.core, id);
}

constexpr OpRow kRows[] = {
    {.name = "versions", .handler = versions},
    {.name = "fabric", .handler = fabric},
    {.name = "quilt", .handler = quilt},
    {.name = "fabricGames", .handler = fabric_games},
    {.name = "quiltGames", .handler = quilt_games},
    {.name = "fabricLoaders", .handler = fabric_loaders},
    {.name = "quiltLoaders", .handler = quilt_loaders},
    {.name = "plan", .guard = Guard::kReview, .handler = plan},
    {.name = "install", .handler = install},
    {.name = "launch", .handler = launch},
    {.name = "stop", .handler = stop},
    {.name = "doctor", .guard = Guard::kBusy, .busy_message = kBusyDoctor, .handler = doctor},
    {.name = "log", .handler = game_log},
    {.name = "duplicate", .handler = duplicate},
};

}  // namespace

std::span<const OpRow> game_ops() { return kRows; }

}  // namespace tolm::commands
