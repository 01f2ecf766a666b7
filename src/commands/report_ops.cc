// Reports, crash files and logs, and the small pieces of glue in front of the services and
// starters of other subsystems: plan summaries, loader lists, server pings, installation checks,
// applying an import review and moving the data directory.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/arguments.h"
#include "commands/file_reads.h"
#include "commands/inline_groups.h"
#include "commands/messages.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "model/data_dir.h"
#include "model/library.h"
#include "network/fetch.h"
#include "platform/utf8.h"
#include "servers/servers.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPreviewFirst = "Preview the report before saving it.";
constexpr const char* kMissingAddresses = "Missing addresses";
constexpr const char* kReviewExpired = "Review expired";

constexpr const char* kFabricLoaders = "https://meta.fabricmc.net/v2/versions/loader";
constexpr const char* kQuiltLoaders = "https://meta.quiltmc.org/v3/versions/loader";

constexpr size_t kLogScalars = 100'000;
// A scalar takes at most four bytes, and a read that begins inside a sequence decodes as the
// whole file does from at most three bytes on; so this much of the end holds the last 100,000.
constexpr uint64_t kLogTailBytes = kLogScalars * 4 + 3;

std::string preview_key(const std::string& id) { return "report:" + id; }

fs::path crash_file(const fs::path& game_folder) { return game_folder / "logs" / "tolm-crash.json"; }

Reply report_preview(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(json preview, diagnostics::build_report(*r.core, r.args));
  // build_report always gives a text id; another value is a fault of the program.
  const std::string key = preview_key(preview.at("id").get<std::string>());
  r.core->pending.with([&](std::map<std::string, json>& pending) { pending[key] = preview; });
  return preview;
}

Reply export_report(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  const std::optional<json> preview = r.core->pending.with([&](const std::map<std::string, json>& pending) {
    const auto found = pending.find(preview_key(id));
    return found == pending.end() ? std::nullopt : std::optional<json>(found->second);
  });
  if (!preview) return fail(kPreviewFirst);
  TOLM_ASSIGN_OR_RETURN(const fs::path archive, diagnostics::export_report(*r.core, *preview));
  if (!r.core->shell) return fail(kNoDesktopWindow);
  TOLM_TRY(r.core->shell->reveal_file(archive));
  return json(archive.string());
}

Reply reports(const Request& r) {
  json list = json::array();
  std::error_code ec;
  for (fs::directory_iterator it(r.core->data_dir / "reports", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    if (std::optional<json> report = read_json_file(it->path())) list.push_back(std::move(*report));
  }
  return list;
}

Reply crash_diagnosis(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  return read_json_file(crash_file(folder)).value_or(nullptr);
}

Reply dismiss_crash(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  std::error_code ignored;
  fs::remove(crash_file(folder), ignored);
  return json(true);
}

Reply game_log(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(*r.core, id));
  const std::string text = decode_utf8_lossy(read_file_tail(folder / "logs" / "tolm-latest.log", kLogTailBytes));
  return json(std::string(last_scalars(text, kLogScalars)));
}

Reply plan(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  const std::optional<std::string> loader = optional_str_arg(r.args, "loader");
  TOLM_ASSIGN_OR_RETURN(const engine::Plan planned, engine::build_plan(*r.core, version, loader));
  return json{{"bytes", planned.bytes},
              {"disk", planned.disk},
              {"files", planned.artifacts.size()},
              {"free", r.context.free_space(r.core->data_dir)},
              {"java", planned.java}};
}

Reply fabric_loaders(const Request& r) {
  return network::fetch_json(*r.context.http, kFabricLoaders, std::nullopt, {});
}
Reply quilt_loaders(const Request& r) { return network::fetch_json(*r.context.http, kQuiltLoaders, std::nullopt, {}); }

Reply server_ping(const Request& r) {
  const json* items = array_arg(r.args, "addresses");
  if (items == nullptr) return fail(kMissingAddresses);
  std::vector<std::string> addresses;
  for (const json& item : *items) {
    if (item.is_string()) addresses.push_back(item.get<std::string>());
  }
  return servers::ping_servers(addresses);
}

Reply doctor(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(std::vector<json> rows, engine::check_game_environment(*r.core, id));
  return json(std::move(rows));
}

Reply apply_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(std::string token, require_str_arg(r.args, "token"));
  std::optional<std::string> game_id = r.core->pending.with([&](const std::map<std::string, json>& pending) {
    const auto found = pending.find(token);
    return found == pending.end() ? std::nullopt : json_as_str(found->second);
  });
  if (!game_id) return fail(kReviewExpired);
  return start_apply_import(r.context.launch_thread, r.core, std::move(*game_id), std::move(token));
}

Reply migrate_storage(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(std::string destination, require_str_arg(r.args, "destination"));
  if (!r.core->shell) return fail(kDesktopRequired);
  TOLM_ASSIGN_OR_RETURN(fs::path base_folder, model::local_data_folder(r.context.folders));
  return start_migrate_storage(r.context.launch_thread, r.core, std::move(destination), std::move(base_folder));
}

}  // namespace

HandlerTable report_handlers() {
  return {
      {"reportPreview", report_preview},
      {"exportReport", export_report},
      {"reports", reports},
      {"crashDiagnosis", crash_diagnosis},
      {"dismissCrash", dismiss_crash},
      {"log", game_log},
      {"plan", plan},
      {"fabricLoaders", fabric_loaders},
      {"quiltLoaders", quilt_loaders},
      {"serverPing", server_ping},
      {"doctor", doctor},
      {"applyImport", apply_import},
      {"migrateStorage", migrate_storage},
  };
}

}  // namespace tolm::commands
