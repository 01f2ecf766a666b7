#include "model/data_dir.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "base/json_reader.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "model/state_file.h"
#include "model/whole_file.h"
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
  const std::optional<nlohmann::json> parsed = parse_json(text);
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

// What a link among the layout's folders means: the data directory's folders are the program's
// own, which it writes without asking, while a game's saves, mods or screenshots are often
// linked by the player on purpose (worlds shared between games) and are left as they stand; the
// ops that write into such a folder refuse the link then.
enum class LayoutLinks { kRefused, kLeftAlone };

// The entries of `folder` as one listing gives them, or none when it cannot be listed whole.
std::optional<std::vector<fs::directory_entry>> listed_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return std::nullopt;
  return entries;
}

// The type of the item at `path` without following a link. For an item of the listed folder
// itself (`listed_item`), the listing answers (the system's listing gives each entry's type);
// where it gave none, for a deeper item, and without a listing, the item is looked at.
fs::file_type unfollowed_type(const std::optional<std::vector<fs::directory_entry>>& listing, const fs::path& path,
                              bool listed_item) {
  std::error_code ec;
  if (listed_item && listing) {
    const std::vector<fs::directory_entry>& listed = *listing;
    // A listed entry's path is the folder's joined with the entry's name, which holds no '/'.
    const std::string tail = "/" + path.filename().native();
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const fs::directory_entry& entry) {
      return entry.path().native().ends_with(tail);
    });
    if (found == listed.end()) return fs::file_type::not_found;
    // Both answer from the listing's type when it gave one; a link is told before it is followed.
    if (found->is_symlink(ec)) return fs::file_type::symlink;
    if (found->is_directory(ec)) return fs::file_type::directory;
  }
  return fs::symlink_status(path, ec).type();
}

// Each folder is looked at once, without following links: the folder's own entries through one
// listing of it, a deeper folder that is there by one lstat, a missing one is created, a link
// below `folder` refused or left alone as `layout_links` says. Folders shared by several entries
// ("cache" of "cache/assets" and "cache/libraries") are looked at only the first time. Answers
// the listing, made before any folder was created (empty when the folder could not be listed).
Result<std::vector<fs::directory_entry>> ensure_layout(platform::FileSystem& files, const storage::LinkGuard& links,
                                                       const fs::path& folder, std::span<const std::string_view> layout,
                                                       LayoutLinks layout_links) {
  TOLM_TRY(storage::refuse_links(links, folder));
  TOLM_TRY(files.create_folders(folder));
  std::optional<std::vector<fs::directory_entry>> listed = listed_entries(folder);
  std::set<std::string> seen;
  for (const std::string_view relative : layout) {
    fs::path path = folder;
    bool listed_item = true;
    for (const fs::path& part : fs::path(relative)) {
      path /= part;
      const bool in_folder = std::exchange(listed_item, false);
      if (!seen.insert(path.native()).second) continue;
      const fs::file_type type = unfollowed_type(listed, path, in_folder);
      if (type == fs::file_type::symlink) {
        if (layout_links == LayoutLinks::kLeftAlone) break;
        return fail(storage::kLinksRefused);
      }
      if (type == fs::file_type::directory) continue;
      // Missing, or something else in the way: the creation answers the system's text for it.
      TOLM_TRY(files.create_folders(path));
    }
  }
  return listed ? std::move(*listed) : std::vector<fs::directory_entry>();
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

Status ensure_data_layout(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& data_dir) {
  TOLM_TRY(ensure_layout(files, links, data_dir, DataLayout::created_folders(), LayoutLinks::kRefused));
  return ok_status();
}

Status ensure_game_layout(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& game_folder) {
  TOLM_TRY(ensure_game_layout_listed(files, links, game_folder));
  return ok_status();
}

Result<std::vector<fs::directory_entry>> ensure_game_layout_listed(platform::FileSystem& files,
                                                                   const storage::LinkGuard& links,
                                                                   const fs::path& game_folder) {
  return ensure_layout(files, links, game_folder, GameLayout::created_folders(), LayoutLinks::kLeftAlone);
}

}  // namespace tolm::model
