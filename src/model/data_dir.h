// Where the program keeps everything: the data directory, its folder layout and that of a game
// folder, and the relocation pointer storage-location.json through which a data directory moved
// elsewhere is found again at the next start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/data_layout.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::model {

inline constexpr const char* kApplicationId = "app.tolm.launcher";
inline constexpr const char* kInvalidStorageLocation = "Invalid storage location file";
inline constexpr const char* kUnsupportedStorage = "Unsupported storage configuration.";
inline constexpr const char* kStoragePathMissing = "Storage path missing";
inline constexpr const char* kMigratedStorageUnavailable =
    "Migrated storage is unavailable. Reconnect its drive before opening TOLM.";
inline constexpr const char* kNoLocalDataFolder =
    "The local data folder is unknown: neither XDG_DATA_HOME nor HOME names an absolute folder.";

// The environment variables that decide the program's folders, as the caller read them. A value
// that is empty or not an absolute path counts as not set.
struct FolderVariables {
  std::optional<std::string> appdata;        // APPDATA
  std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME
  std::optional<std::string> home;           // HOME
};

// The variables of this process.
FolderVariables folder_variables_from_environment();

// The application's local data folder, the base of resolve_data_dir: $XDG_DATA_HOME, else
// $HOME/.local/share, joined with kApplicationId. Fails with kNoLocalDataFolder.
Result<std::filesystem::path> local_data_folder(const FolderVariables& variables);

// The data directory. Creates nothing, holds no lock; any thread, any number of times.
//  1. base/storage-location.json, when it exists, decides: its text must be JSON
//     (kInvalidStorageLocation; an unreadable file gives the system's text), `schema` the whole
//     number 1 (kUnsupportedStorage), `path` a text (kStoragePathMissing) that is no link itself
//     and names an absolute folder holding a regular state.json (kMigratedStorageUnavailable).
//     The path is returned as written.
//  2. Else the base itself when it holds a state.json.
//  3. Else $APPDATA/TolmLauncher, or the base when APPDATA is not set; it must not be a link
//     (kLinksRefused). Folders above the data directory are not looked at.
Result<std::filesystem::path> resolve_data_dir(const std::filesystem::path& base, const FolderVariables& variables);

// Create the folder layout inside the data directory / a game folder through `files`, in order.
// The folder itself is checked with refuse_links and `links` (the data directory's guard, so the
// folders above it up to the data directory are tested too) and created when missing; below it,
// each folder of the layout is looked at once without following links and created when missing.
// Existing folders are fine. A link among the data directory's folders is refused; one among a
// game's (a saves or mods folder the player linked) is left as it stands, nothing created through
// it: the ops that write into it refuse it. The first failure stops the walk: kLinksRefused or
// the system's text; folders made stay.
Status ensure_data_layout(platform::FileSystem& files, const storage::LinkGuard& links,
                          const std::filesystem::path& data_dir);
Status ensure_game_layout(platform::FileSystem& files, const storage::LinkGuard& links,
                          const std::filesystem::path& game_folder);
// ensure_game_layout, answering the entries of `game_folder` as the one listing it looks at them
// through gave them, before any folder was made (each with the type the listing gave, links not
// followed; none when it could not be listed): for a caller that would otherwise list the folder
// again.
Result<std::vector<std::filesystem::directory_entry>> ensure_game_layout_listed(
    platform::FileSystem& files, const storage::LinkGuard& links, const std::filesystem::path& game_folder);

}  // namespace tolm::model
