#include "library/game_content.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/json_member.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "library/files.h"
#include "model/data_layout.h"
#include "model/library.h"
#include "model/transaction.h"
#include "storage/path_safety.h"

namespace tolm::library {
namespace {
namespace fs = std::filesystem;
using model::ContentKind;
using nlohmann::json;

constexpr std::string_view kDisabledSuffix = ".disabled";
constexpr ContentKind kToggledKinds[] = {ContentKind::kMods, ContentKind::kResourcePacks, ContentKind::kShaderPacks};

constexpr size_t kLogScalars = 100'000;
// A scalar takes at most four bytes, and a read that begins inside a sequence decodes as the
// whole file does from at most three bytes on; so this much of the end holds the last 100,000.
constexpr uint64_t kLogTailBytes = kLogScalars * 4 + 3;

// One entry of a content folder: a relative path of two parts whose first names one of `kinds`.
bool is_content_item(const fs::path& relative, std::span<const ContentKind> kinds) {
  if (std::distance(relative.begin(), relative.end()) != 2) return false;
  const std::string first = relative.begin()->string();
  return std::any_of(kinds.begin(), kinds.end(),
                     [&](ContentKind kind) { return model::content_folder_name(kind) == first; });
}

// The path with its final ".disabled" taken off, or with one added.
fs::path toggled_path(const fs::path& path) {
  std::string text = path.string();
  if (text.ends_with(kDisabledSuffix)) {
    text.resize(text.size() - kDisabledSuffix.size());
  } else {
    text += kDisabledSuffix;
  }
  return text;
}

const std::string* created_text(const json& entry) { return json_text_member(entry, "created"); }

// Newest first by the `created` text; entries without one after all others.
bool created_later(const json& a, const json& b) {
  const std::string* first = created_text(a);
  const std::string* second = created_text(b);
  if (first == nullptr) return false;
  return second == nullptr || *first > *second;
}

Result<model::GameLayout> game_layout(model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(fs::path folder, model::game_folder(core, game_id));
  return model::GameLayout(std::move(folder));
}

}  // namespace

Result<std::vector<ContentItem>> list_content(model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const model::GameLayout game, game_layout(core, game_id));
  std::vector<ContentItem> items;
  for (const ContentKind kind : model::kContentKinds) {
    for (const fs::path& entry : files::folder_entries(game.content_folder(kind))) {
      std::string name = decode_utf8_lossy(entry.filename().string());
      const bool enabled = !name.ends_with(kDisabledSuffix);
      items.push_back(ContentItem{kind, std::move(name), enabled});
    }
  }
  return items;
}

Status toggle_content(model::Core& core, std::string_view game_id, std::string_view path, const ContentBackup& backup) {
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(path));
  if (!is_content_item(relative, kToggledKinds)) return fail(kOnlyModsAndPacks);
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game_id));
  const fs::path item = folder / relative;
  TOLM_TRY(storage::refuse_links(core.links, item));
  const fs::path target = toggled_path(item);
  if (files::exists(target)) return fail(kTargetExists);
  TOLM_TRY(backup());
  // The backup ran without the busy flag, long enough for the game to be started meanwhile.
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const platform::RenameOutcome moved, core.files->rename_no_replace(item, target));
  if (moved == platform::RenameOutcome::kTargetExists) return fail(kTargetExists);
  return ok_status();
}

Result<fs::path> removable_content_path(std::string_view path) {
  TOLM_ASSIGN_OR_RETURN(fs::path relative, storage::safe_relative_path(path));
  if (!is_content_item(relative, model::kContentKinds)) return fail(kSelectOneItem);
  return relative;
}

Status remove_content(model::Core& core, std::string_view game_id, const fs::path& relative,
                      const ContentBackup& backup) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game_id));
  const fs::path item = folder / relative;
  TOLM_TRY(storage::refuse_links(core.links, item));
  TOLM_TRY(backup());
  const fs::path trash = core.layout().trashed_content(game_id, new_uuid_v4());
  const fs::path destination = trash / relative.filename();
  TOLM_TRY(storage::refuse_links(core.links, destination));
  TOLM_TRY(core.files->create_folders(trash));
  return core.files->rename(item, destination);
}

namespace {

// While an import or restore of the game stands half-way, the receipt of the backup that brings
// it back says so: "recovers" is "import" or "restore".
void mark_recovery(const fs::path& folder, std::vector<json>& list) {
  const std::optional<model::PendingRecovery> recovery = model::pending_recovery(folder);
  if (!recovery) return;
  for (json& receipt : list) {
    if (receipt.is_object() && receipt.value("id", json()) == json(recovery->backup)) {
      receipt["recovers"] = recovery->kind == model::PendingRecovery::Kind::kRestore ? "restore" : "import";
    }
  }
}

// The backups a restore made of the game's content just before it replaced that content: each
// such restore keeps what it replaced in a holding folder named after its backup.
void mark_before_restore(const fs::path& folder, std::vector<json>& list) {
  std::vector<std::string> held;
  for (const fs::path& entry : files::folder_entries(folder)) {
    const std::string name = entry.filename().string();
    std::error_code ec;
    if (name.starts_with(model::kRestoreHoldingPrefix) && fs::is_directory(fs::symlink_status(entry, ec))) {
      held.push_back(name.substr(model::kRestoreHoldingPrefix.size()));
    }
  }
  for (json& receipt : list) {
    const std::string* id = json_text_member(receipt, "id");
    if (id != nullptr && std::find(held.begin(), held.end(), *id) != held.end()) receipt["beforeRestore"] = true;
  }
}

}  // namespace

Result<std::vector<json>> list_backups(model::Core& core, std::string_view game_id) {
  TOLM_TRY(model::find_game(core, game_id));
  std::vector<json> list;
  const model::DataLayout layout = core.layout();
  for (const fs::path& entry : files::folder_entries(layout.game_backups(game_id))) {
    const fs::path receipt_file = layout.backup_receipt(game_id, entry.filename().string());
    if (std::optional<json> receipt = files::read_json_file(core.links, receipt_file))
      list.push_back(std::move(*receipt));
  }
  std::stable_sort(list.begin(), list.end(), created_later);
  if (const Result<fs::path> folder = model::game_folder(core, game_id); folder.ok()) {
    mark_recovery(*folder, list);
    mark_before_restore(*folder, list);
  }
  return list;
}

std::vector<json> list_reports(model::Core& core) {
  std::vector<json> list;
  for (const fs::path& entry : files::folder_entries(core.layout().reports())) {
    if (entry.extension() != ".json") continue;
    if (std::optional<json> report = files::read_json_file(core.links, entry)) list.push_back(std::move(*report));
  }
  return list;
}

Result<json> read_crash_finding(model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const model::GameLayout game, game_layout(core, game_id));
  return files::read_json_file(core.links, game.crash_file()).value_or(nullptr);
}

Status dismiss_crash_finding(model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const model::GameLayout game, game_layout(core, game_id));
  (void)core.files->remove(game.crash_file());
  return ok_status();
}

Result<std::string> read_game_log(model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const model::GameLayout game, game_layout(core, game_id));
  const std::string text = decode_utf8_lossy(files::read_file_tail(core.links, game.latest_log(), kLogTailBytes));
  return std::string(last_scalars(text, kLogScalars));
}

}  // namespace tolm::library
