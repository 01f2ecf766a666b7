#include "model/data_dir.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>

#include "model/state_file.h"
#include "model/whole_file.h"
#include "platform/json_reader.h"
#include "platform/os_error.h"
#include "platform/utf8.h"
#include "storage/path_safety.h"

namespace tolm::model {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A folder named by a variable. An empty or relative value would put the program's files
// wherever it happened to be started, so it counts as not set.
std::optional<fs::path> absolute_folder(const std::optional<std::string>& value) {
  if (!value || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

// Whether the item's metadata can be read, links followed.
bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

Result<fs::path> follow_pointer(const fs::path& pointer) {
  TOLM_ASSIGN_OR_RETURN(const std::string text, read_whole_file(pointer));
  if (!is_valid_utf8(text)) return fail("The storage location file is not UTF-8 text.");
  const std::optional<nlohmann::json> parsed = platform::parse_json(text);
  if (!parsed) return fail(kInvalidStorageLocation);
  const nlohmann::json& value = *parsed;
  // A whole number 1: 1.0 and "1" are other values.
  if (!value.is_object() || !value.contains("schema") || !value["schema"].is_number_unsigned() ||
      value["schema"].get<uint64_t>() != 1) {
    return fail(kUnsupportedStorage);
  }
  if (!value.contains("path") || !value["path"].is_string()) return fail(kStoragePathMissing);
  const fs::path target = value["path"].get<std::string>();
  // Only the named folder: links above a data directory are the user's own arrangement.
  TOLM_TRY(storage::refuse_links(storage::LinkGuard(target), target));
  std::error_code ec;
  if (!target.is_absolute() || !fs::is_regular_file(fs::status(DataLayout(target).state_file(), ec))) {
    return fail(kMigratedStorageUnavailable);
  }
  return target;
}

Status ensure_layout(const storage::LinkGuard& links, const fs::path& folder,
                     std::span<const std::string_view> layout) {
  for (const std::string_view relative : layout) {
    const fs::path path = folder / relative;
    TOLM_TRY(storage::refuse_links(links, path));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(os_error_text(ec));
  }
  return ok_status();
}

}  // namespace

FolderVariables folder_variables_from_environment() {
  return FolderVariables{variable("APPDATA"), variable("XDG_DATA_HOME"), variable("HOME")};
}

Result<fs::path> local_data_folder(const FolderVariables& variables) {
  if (const auto xdg = absolute_folder(variables.xdg_data_home)) return *xdg / kApplicationId;
  if (const auto home = absolute_folder(variables.home)) return *home / ".local/share" / kApplicationId;
  return fail(kNoLocalDataFolder);
}

Result<fs::path> resolve_data_dir(const fs::path& base, const FolderVariables& variables) {
  const fs::path pointer = storage_location_file(base);
  if (metadata_readable(pointer)) return follow_pointer(pointer);
  if (metadata_readable(DataLayout(base).state_file())) return base;
  const std::optional<fs::path> appdata = absolute_folder(variables.appdata);
  fs::path dir = appdata ? *appdata / "TolmLauncher" : base;
  TOLM_TRY(storage::refuse_links(storage::LinkGuard(dir), dir));
  return dir;
}

Status ensure_data_layout(const storage::LinkGuard& links, const fs::path& data_dir) {
  return ensure_layout(links, data_dir, DataLayout::created_folders());
}

Status ensure_game_layout(const storage::LinkGuard& links, const fs::path& game_folder) {
  return ensure_layout(links, game_folder, GameLayout::created_folders());
}

}  // namespace tolm::model
