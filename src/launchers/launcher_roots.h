// Where Prism Launcher, MultiMC and CurseForge keep their instances: the environment's folders,
// the launchers' settings files that may move the instances elsewhere, and the ordered list of
// folders a scan looks into. Reads files, never writes; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/data_dir.h"

namespace tolm::launchers {

// The folders the environment names, as the program read them at start. A value that is empty or
// not absolute counts as not set.
struct LauncherFolders {
  std::optional<std::string> appdata;        // APPDATA
  std::optional<std::string> userprofile;    // USERPROFILE
  std::optional<std::string> localappdata;   // LOCALAPPDATA
  std::optional<std::string> xdg_data_home;  // XDG_DATA_HOME
  std::optional<std::string> home;           // HOME
  std::optional<std::string> documents;      // the desktop's Documents folder; none: ~/Documents
};

// APPDATA, XDG_DATA_HOME and HOME as the program read them, USERPROFILE and LOCALAPPDATA of this
// process, and the Documents folder the desktop names (or none; always none without HOME).
LauncherFolders launcher_folders(const model::FolderVariables& variables,
                                 const std::optional<std::filesystem::path>& documents);

// The value of `key` in a launcher's settings text: the first line (lines end at "\n", a "\r"
// before it dropped) whose part before its first "=", trimmed of white space, equals the key
// exactly; the part after that "=", trimmed of white space and then of leading and trailing
// double quotes. Lines without "=" are skipped.
std::optional<std::string> read_cfg_value(std::string_view text, std::string_view key);

// The instances folder of the launcher kept in `launcher_folder`: the "InstanceDir" of its
// settings file `settings_file` (read only when it is a regular UTF-8 file of at most 1 MiB that
// no link leads to), else "instances"; an absolute value is used as it stands, a relative one
// joined to the launcher's folder.
std::filesystem::path read_instance_dir_setting(const std::filesystem::path& launcher_folder,
                                                std::string_view settings_file);

// The folders whose entries may be instances, in scan order: first the Windows launchers' places
// under APPDATA, USERPROFILE and LOCALAPPDATA when those are set, then the Linux ones under
// $XDG_DATA_HOME (default ~/.local/share), the Flatpak Prism Launcher, CurseForge and the usual
// places of an unpacked MultiMC. Each launcher folder is read through read_instance_dir_setting;
// the folders need not exist.
std::vector<std::filesystem::path> find_launcher_roots(const LauncherFolders& folders);

}  // namespace tolm::launchers
