#include "imports/archive_rules.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "model/data_layout.h"
#include "storage/path_safety.h"

namespace tolm::imports {
namespace {

constexpr std::array<std::string_view, 3> kForgeMarkers = {"mcmod.info", "META-INF/mods.toml",
                                                           "META-INF/neoforge.mods.toml"};

constexpr std::array<std::string_view, 16> kRefusedExtensions = {
    "exe", "bat", "cmd", "com", "scr", "ps1", "vbs", "vbe", "wsf", "hta", "msi", "msp", "lnk", "dll", "reg", "psm1"};

// The game's own installation and the launcher's receipts, and "logs": the launcher's crash
// finding lives there (logs/tolm-crash.json) and is shown with one-click actions, and logs are
// never pack content.
constexpr std::array<std::string_view, 10> kRefusedFirstComponents = {"assets",
                                                                      "natives",
                                                                      "runtime",
                                                                      "versions",
                                                                      "libraries",
                                                                      model::kReceiptFileName,
                                                                      model::kTransactionFile,
                                                                      model::kLaunchPlanFile,
                                                                      model::kManifestFile,
                                                                      "logs"};

constexpr std::array<std::string_view, 3> kRefusedFileNames = {"accounts.json", "launcher_msa_credentials.bin",
                                                               "launcher_profiles.json"};

template <size_t N>
bool holds(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool is_refused_first_component(std::string_view first) {
  return holds(kRefusedFirstComponents, first) || first.starts_with('.') ||
         (first.size() >= 4 && first.starts_with("tolm"));
}

bool is_refused_file_name(std::string_view name) {
  if (name.starts_with("launcher_accounts") || holds(kRefusedFileNames, name)) return true;
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && holds(kRefusedExtensions, name.substr(dot + 1));
}

}  // namespace

bool is_macos_metadata_entry(std::string_view entry) {
  std::string text(entry);
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::string_view view = text;
  const std::string_view folder = kMacosMetadataFolder;
  if (view.starts_with(folder) || view == folder.substr(0, folder.size() - 1)) return true;
  const size_t slash = view.rfind('/');
  return (slash == std::string_view::npos ? view : view.substr(slash + 1)) == kMacosFolderSettings;
}

std::vector<std::string> without_macos_metadata(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  kept.reserve(entries.size());
  for (const std::string& entry : entries) {
    if (!is_macos_metadata_entry(entry)) kept.push_back(entry);
  }
  return kept;
}

bool find_forge_marker(const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const std::string& entry) { return holds(kForgeMarkers, entry); });
}

std::optional<std::string> find_pack_root_folder(const std::vector<std::string>& all_entries) {
  const std::vector<std::string> entries = without_macos_metadata(all_entries);
  const auto first = std::find_if(entries.begin(), entries.end(), [](const std::string& e) { return !e.empty(); });
  if (first == entries.end()) return std::nullopt;
  const size_t slash = first->find('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  const std::string prefix = first->substr(0, slash + 1);
  if (!std::all_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.starts_with(prefix); })) {
    return std::nullopt;
  }
  const bool shaders = std::any_of(entries.begin(), entries.end(),
                                   [&](const std::string& e) { return e.starts_with(prefix + "shaders/"); });
  const bool pack = std::find(entries.begin(), entries.end(), prefix + "pack.mcmeta") != entries.end();
  if (shaders || pack) return first->substr(0, slash);
  return std::nullopt;
}

Status check_name_lengths(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > kMaxNameBytes) {
      return fail("\"" + std::string(path) +
                  "\" has a file or folder name longer than 255 bytes, which the file system can't hold.");
    }
    start = end + 1;
  }
  return ok_status();
}

Status check_entry_name_lengths(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (!is_macos_metadata_entry(entry)) TOLM_TRY(check_name_lengths(entry));
  }
  return ok_status();
}

bool is_allowed_pack_path(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!storage::safe_relative_path(text).ok()) return false;
  const std::string lower = ascii_lower(text);
  const std::string_view view = lower;
  const std::string_view first = view.substr(0, view.find('/'));
  const size_t last_slash = view.rfind('/');
  const std::string_view name = last_slash == std::string_view::npos ? view : view.substr(last_slash + 1);
  return !is_refused_first_component(first) && !is_refused_file_name(name);
}

}  // namespace tolm::imports
