#include "commands/migration_gate.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/messages.h"

namespace tolm::commands {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> canonical_folder(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

}  // namespace

Status apply_migration_gate(const model::Core& core, const model::FolderVariables& folders, bool exempt) {
  if (!core.shell) return ok_status();
  TOLM_ASSIGN_OR_RETURN(const fs::path base, model::local_data_folder(folders));
  TOLM_ASSIGN_OR_RETURN(const fs::path resolved, model::resolve_data_dir(base, folders));
  const std::optional<fs::path> now = canonical_folder(resolved);
  const std::optional<fs::path> started = canonical_folder(core.data_dir);
  // fs::path compares component by component.
  if (now == started || exempt) return ok_status();
  return fail(kMigrationComplete);
}

}  // namespace tolm::commands
