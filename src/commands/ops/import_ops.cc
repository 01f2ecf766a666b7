// Imports and migration: dropped items, import reviews and their application, backups, and the
// instances of other launchers.
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "library/game_content.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

constexpr const char* kReviewExpired = "Review expired";

Reply classify_drop(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string source, require_str_arg(r.args, "source"));
  return imports::classify_drop(*r.core, source);
}

Reply inspect_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string source, require_str_arg(r.args, "source"));
  return imports::inspect_import(r.services().imports, *r.core, id, source);
}

Reply modrinth(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  return imports::import_modrinth_link(r.services().imports, *r.core, id, url);
}

Reply apply_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(std::string token, require_str_arg(r.args, "token"));
  std::optional<std::string> game_id = imports::reviewed_game(*r.core, token);
  if (!game_id) return fail(kReviewExpired);
  return start_apply_import(r.context, r.core, std::move(*game_id), std::move(token));
}

Reply backup(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return start_backup(r.context, r.core, id);
}

Reply restore(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string backup_id, require_str_arg(r.args, "backup"));
  return start_restore(r.context, r.core, id, backup_id);
}

Reply backups(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(std::vector<json> list, library::list_backups(*r.core, id));
  return json(std::move(list));
}

Reply migration_scan(const Request& r) {
  return launchers::discover_instances(r.services().launchers, optional_str_arg(r.args, "folder"));
}

Reply migrate_instance(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(std::string path, require_str_arg(r.args, "path"));
  const bool worlds_only = flag_arg(r.args, "worldsOnly");
  // Half the machine's memory in MiB.
  const uint64_t ceiling_mb = r.context.total_memory().value_or(0) >> 21;
  return start_migrate_instance(r.context, r.core, std::move(path), ceiling_mb, worlds_only);
}

constexpr OpRow kRows[] = {
    {.name = "classifyDrop", .handler = classify_drop},
    {.name = "inspectImport", .guard = Guard::kReview, .handler = inspect_import},
    {.name = "modrinth", .guard = Guard::kReview, .handler = modrinth},
    {.name = "applyImport", .handler = apply_import},
    {.name = "backup", .handler = backup},
    {.name = "restore", .handler = restore},
    {.name = "backups", .handler = backups},
    {.name = "migrationScan", .handler = migration_scan},
    {.name = "migrateInstance", .handler = migrate_instance},
};

}  // namespace

std::span<const OpRow> import_ops() { return kRows; }

}  // namespace tolm::commands
