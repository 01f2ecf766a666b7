#include "launchers/launcher_roots.h"

#include <cstdlib>

#include "base/utf8.h"
#include "storage/text_files.h"

namespace tolm::launchers {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPrismSettings = "prismlauncher.cfg";
constexpr std::string_view kMultiMcSettings = "multimc.cfg";

std::optional<std::string> absolute_or_none(std::optional<std::string> value) {
  if (!value || value->empty() || !fs::path(*value).is_absolute()) return std::nullopt;
  return value;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return absolute_or_none(value == nullptr ? std::nullopt : std::optional<std::string>(value));
}

// One row of the search: a folder below a base, and the settings file that may move its
// instances (empty: the folder itself holds them).
struct RootRow {
  const std::optional<std::string>* base;
  std::string_view relative;
  std::string_view settings;
};

}  // namespace

LauncherFolders launcher_folders(const model::FolderVariables& variables, const std::optional<fs::path>& documents) {
  LauncherFolders folders{
      absolute_or_none(variables.appdata),       variable("USERPROFILE"),          variable("LOCALAPPDATA"),
      absolute_or_none(variables.xdg_data_home), absolute_or_none(variables.home), std::nullopt};
  // The desktop's folders belong to the home: without HOME none of them is looked into.
  if (documents && folders.home) folders.documents = absolute_or_none(documents->string());
  return folders;
}

std::optional<std::string> read_cfg_value(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim_white_space(line.substr(0, equals)) != key) continue;
    std::string_view value = trim_white_space(line.substr(equals + 1));
    while (value.starts_with('"')) value.remove_prefix(1);
    while (value.ends_with('"')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

fs::path read_instance_dir_setting(const fs::path& launcher_folder, std::string_view settings_file) {
  std::string name = "instances";
  const fs::path settings = launcher_folder / settings_file;
  if (const std::optional<std::string> text = storage::read_text_capped(storage::LinkGuard(settings), settings)) {
    if (std::optional<std::string> value = read_cfg_value(*text, "InstanceDir")) name = std::move(*value);
  }
  const fs::path named(name);
  return named.is_absolute() ? named : launcher_folder / named;
}

std::vector<fs::path> find_launcher_roots(const LauncherFolders& folders) {
  // ~/.local/share when XDG_DATA_HOME is not set; ~/Documents when the desktop names no folder.
  const std::optional<std::string> data_home =
      folders.xdg_data_home ? folders.xdg_data_home
      : folders.home        ? std::optional<std::string>((fs::path(*folders.home) / ".local/share").string())
                            : std::nullopt;
  const std::optional<std::string> documents =
      folders.documents ? folders.documents
      : folders.home    ? std::optional<std::string>((fs::path(*folders.home) / "Documents").string())
                        : std::nullopt;
  const RootRow rows[] = {
      {&folders.appdata, "PrismLauncher", kPrismSettings},
      {&folders.appdata, "MultiMC", kMultiMcSettings},
      {&folders.userprofile, "curseforge/minecraft/Instances", ""},
      {&folders.userprofile, "MultiMC", kMultiMcSettings},
      {&folders.userprofile, "Desktop/MultiMC", kMultiMcSettings},
      {&folders.userprofile, "Downloads/MultiMC", kMultiMcSettings},
      {&folders.userprofile, "Documents/MultiMC", kMultiMcSettings},
      {&folders.localappdata, "Programs/MultiMC", kMultiMcSettings},
      {&data_home, "PrismLauncher", kPrismSettings},
      {&folders.home, ".var/app/org.prismlauncher.PrismLauncher/data/PrismLauncher", kPrismSettings},
      {&data_home, "multimc", kMultiMcSettings},
      {&folders.home, "curseforge/minecraft/Instances", ""},
      {&documents, "curseforge/minecraft/Instances", ""},
      {&folders.home, "MultiMC", kMultiMcSettings},
      {&folders.home, "Desktop/MultiMC", kMultiMcSettings},
      {&folders.home, "Downloads/MultiMC", kMultiMcSettings},
      {&documents, "MultiMC", kMultiMcSettings},
  };
  std::vector<fs::path> roots;
  for (const RootRow& row : rows) {
    if (!*row.base) continue;
    const fs::path folder = fs::path(**row.base) / row.relative;
    roots.push_back(row.settings.empty() ? folder : read_instance_dir_setting(folder, row.settings));
  }
  return roots;
}

}  // namespace tolm::launchers
