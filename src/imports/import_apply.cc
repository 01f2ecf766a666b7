#include "imports/import_apply.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/json_member.h"
#include "game_folders/game_folders.h"
#include "imports/archive_rules.h"
#include "imports/backups.h"
#include "imports/import_review.h"
#include "imports/pack_loader.h"
#include "imports/pack_paths.h"
#include "imports/repack_zip.h"
#include "model/library.h"
#include "model/progress.h"
#include "model/transaction.h"
#include "network/download.h"
#include "platform/path_status.h"
#include "storage/archive.h"
#include "storage/file_type.h"
#include "storage/hashing.h"
#include "storage/tree_copy.h"
#include "storage/tree_walk.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using model::Phase;
using nlohmann::json;

namespace {

constexpr const char* kExtractFolder = ".extract";

// The source must still be there, and as the review saw it: a file by its SHA-256, a folder by
// the digest of its game data. A source that vanished would stage nothing, and the import would
// report a success that changed nothing.
Status check_source(const KeptReview& review) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(review.source, ec);
  if (ec || !fs::exists(status)) return fail(kSourceGone);
  if (fs::is_directory(status)) {
    TOLM_ASSIGN_OR_RETURN(const FolderFingerprint folder, hash_import_folder(review.source));
    if (folder.fingerprint != review.fingerprint) return fail(kSourceFolderChanged);
    return ok_status();
  }
  TOLM_ASSIGN_OR_RETURN(const std::string digest, storage::hash_file(review.source, "sha256"));
  if (digest != review.fingerprint) return fail(kSourceChanged);
  return ok_status();
}

// Unpacks the source archive into the staging folder's ".extract", without the macOS metadata
// entries (is_macos_metadata_entry).
Result<fs::path> extract_source(model::Core& core, const KeptReview& review, const fs::path& stage) {
  const fs::path extract = stage / kExtractFolder;
  const storage::ExtractionOptions options{.excluded = {kMacosMetadataFolder},
                                           .excluded_names = {kMacosFolderSettings}};
  TOLM_TRY(
      storage::extract_archive_safely(*core.files, core.links, review.source, extract, kMaxImportExtraction, options));
  return extract;
}

// The world's folder in the game: the name of its own folder in the archive (for a world at the
// archive's top level, the archive's name without its extension), cleaned; while the game's saves
// hold something of that name, followed by "-" and the token's first 6 characters, so that a
// world of the same name is never merged into.
std::string world_folder_name(const fs::path& own_name, const fs::path& saves, std::string_view token) {
  const std::string name = import_destination_name(own_name.string());
  return platform::exists_at(saves / name) ? name + "-" + std::string(token.substr(0, 6)) : name;
}

Status stage_world(model::Core& core, const KeptReview& review, std::string_view token, const fs::path& game,
                   const fs::path& stage) {
  TOLM_ASSIGN_OR_RETURN(fs::path root, extract_source(core, review, stage));
  fs::path own_name = review.source.stem();
  if (const std::string* world_root = json_text_member(review.meta, "worldRoot");
      world_root != nullptr && !world_root->empty()) {
    TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(*world_root));
    root /= relative;
    if (!relative.filename().empty()) own_name = relative.filename();
  }
  const std::string name = world_folder_name(own_name, game / "saves", token);
  return storage::copy_tree_verified(*core.files, core.links, root, stage / "saves" / name);
}

Status stage_single_file(model::Core& core, const KeptReview& review, const fs::path& stage) {
  const char* folder = review.kind == "mod" ? "mods" : review.kind == "resource" ? "resourcepacks" : "shaderpacks";
  TOLM_TRY(core.files->create_folders(stage / folder));
  const fs::path target = stage / folder / review.source.filename();
  if (const std::string* root = json_text_member(review.meta, "wrapRoot")) {
    return repack_zip(*core.files, review.source, target, *root);
  }
  return core.files->copy_file(review.source, target);
}

// "This pack's overrides include "<path>", which TOLM never lets a pack change." for the first
// file of the overrides that a pack may not place.
Status guard_overrides(const fs::path& extract) {
  for (const char* name : {"overrides", "client-overrides"}) {
    const fs::path folder = extract / name;
    if (!platform::is_folder_at(folder)) continue;
    TOLM_TRY(storage::walk_tree(folder,
                                [](const storage::TreeEntry& entry) -> Status {
                                  if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
                                  const std::string path = entry.relative.generic_string();
                                  if (is_allowed_pack_path(path)) return ok_status();
                                  return fail("This pack's overrides include \"" + path +
                                              "\", which TOLM never lets a pack change.");
                                },
                                {.links = storage::LinkRule::kSkip}));
  }
  return ok_status();
}

Status download_pack_file(const Imports& imports, model::Core& core, const json& file, const fs::path& stage) {
  TOLM_TRY(model::check_cancelled(core));
  const std::optional<std::string> url = first_modrinth_cdn_url(json_member_or_null(file, "downloads"));
  if (!url) return fail(kNoAllowedDownload);
  const std::string* path = json_text_member(file, "path");
  if (path == nullptr) return fail(kPackPathMissing);
  TOLM_ASSIGN_OR_RETURN(const fs::path relative, storage::safe_relative_path(*path));
  const std::string* digest = json_text_member(json_member(file, "hashes"), "sha512");
  if (digest == nullptr) return fail(kPackSha512Missing);
  const json size = json_member_or_null(file, "fileSize");
  network::DownloadRequest request{
      .url = *url,
      .destination = stage / relative,
      .digest = *digest,
      .kind = storage::DigestKind::kSha512,
      .size = size.is_number_unsigned() ? size.get<uint64_t>() : 0,
  };
  return network::download_verified(imports.http, *core.files, core.links, request, core.cancel, {});
}

Status stage_mrpack(const Imports& imports, model::Core& core, const KeptReview& review, const fs::path& stage) {
  TOLM_ASSIGN_OR_RETURN(const fs::path extract, extract_source(core, review, stage));
  TOLM_TRY(guard_overrides(extract));
  const json* files = json_member(json_member(review.meta, "modrinth.index.json"), "files");
  if (files == nullptr || !files->is_array()) return fail(kPackFileListMissing);
  for (const json& file : *files) {
    if (client_skips(file)) continue;
    TOLM_TRY(download_pack_file(imports, core, file, stage));
  }
  // Overrides last, client-overrides after them: the pack's own copies win over downloads.
  for (const char* name : {"overrides", "client-overrides"}) {
    if (platform::is_folder_at(extract / name)) {
      TOLM_TRY(storage::copy_tree_verified(*core.files, core.links, extract / name, stage));
    }
  }
  return ok_status();
}

// The world's name in the game: its own, or "<name> (imported <n>)" from 2 while the game's
// saves hold a folder of that name. A name given to an earlier world of the same import is taken
// too (a source's "Survival (imported 2)" after its "Survival" renamed so): the second copy would
// otherwise merge into the first.
std::string free_world_name(const fs::path& saves, const fs::path& staged_saves, const std::string& name) {
  std::string candidate = name;
  for (int number = 2; platform::exists_at(saves / candidate) || platform::exists_at(staged_saves / candidate);
       ++number) {
    candidate = name + " (imported " + std::to_string(number) + ")";
  }
  return candidate;
}

Status stage_worlds(model::Core& core, const fs::path& saves, const fs::path& game, const fs::path& stage) {
  std::vector<fs::path> worlds;
  std::error_code ec;
  for (fs::directory_iterator it(saves, ec), end; !ec && it != end; it.increment(ec)) {
    // A link among the worlds is refused by the copy, as every link of the source is.
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_directory(status) || fs::is_symlink(status)) worlds.push_back(it->path());
  }
  if (ec) return fail("IO error for operation on " + saves.string() + ": " + ec.message());
  std::sort(worlds.begin(), worlds.end());
  for (const fs::path& world : worlds) {
    const std::string name = free_world_name(game / "saves", stage / "saves", world.filename().string());
    TOLM_TRY(storage::copy_tree_verified(*core.files, core.links, world, stage / "saves" / name));
  }
  return ok_status();
}

Status stage_launcher(model::Core& core, const KeptReview& review, const fs::path& game, const fs::path& stage) {
  for (const std::string_view name : kGameDataItems) {
    const fs::path item = review.source / name;
    TOLM_TRY(storage::refuse_links(core.links, item));
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(item, ec);
    if (!fs::exists(status)) continue;
    if (fs::is_directory(status)) {
      TOLM_TRY(name == "saves" ? stage_worlds(core, item, game, stage)
                               : storage::copy_tree_verified(*core.files, core.links, item, stage / name));
    } else {
      TOLM_TRY(core.files->copy_file(item, stage / name));
    }
  }
  return ok_status();
}

Status stage_by_kind(const Imports& imports, model::Core& core, const KeptReview& review, std::string_view token,
                     const fs::path& game, const fs::path& stage) {
  if (review.kind == "world") return stage_world(core, review, token, game, stage);
  if (review.kind == "mod" || review.kind == "resource" || review.kind == "shader") {
    return stage_single_file(core, review, stage);
  }
  if (review.kind == "mrpack") return stage_mrpack(imports, core, review, stage);
  if (review.kind == "launcher") return stage_launcher(core, review, game, stage);
  return fail(kUnsupportedImport);
}

// The staged files that land beside the items: the backup keeps what the game has at each of
// their places (or that it has nothing there), so that restoring it undoes them too.
Result<std::vector<fs::path>> outside_the_items(const fs::path& stage) {
  TOLM_ASSIGN_OR_RETURN(std::vector<fs::path> files, staged_files(stage));
  std::erase_if(files, [](const fs::path& file) { return is_backup_item(file); });
  return files;
}

// Steps 12 to 14: the staged files into the game and the transaction completed once they would
// survive a power loss, or the backup put back.
Status commit_or_roll_back(const Imports& imports, model::Core& core, const std::string& game_id, const fs::path& game,
                           const fs::path& stage, const std::string& backup) {
  storage::FlushBatch moved_files(game);
  Status moved = copy_import_tree(*core.files, core.links, stage, game, moved_files);
  if (moved) {
    moved = model::commit_transaction(*core.files, moved_files, core.links, game, model::completed_import(backup),
                                      storage::kFlushWorkers);
  }
  if (moved) return ok_status();
  // The backup also holds what the game had beside the items where the import put files.
  if (Status restored = restore_backup(imports, core, game_id, backup); !restored) {
    return fail("Import interrupted. Restore backup " + backup + " before playing. " + moved.error());
  }
  return fail("Import failed; original content restored. " + moved.error());
}

}  // namespace

fs::path import_staging(const fs::path& game, std::string_view token) {
  return game / (".import-" + std::string(token));
}

std::string import_destination_name(std::string_view name) {
  const std::string cleaned =
      game_folders::trim_spaces_and_dots(game_folders::sanitize_file_name(name, kMaxDestinationName));
  if (cleaned.empty() || !storage::safe_relative_path(cleaned).ok()) return kImportedWorld;
  return cleaned;
}

std::optional<std::string> first_modrinth_cdn_url(const json& downloads) {
  if (!downloads.is_array()) return std::nullopt;
  for (const json& url : downloads) {
    if (url.is_string() && is_modrinth_cdn_url(url.get<std::string>())) return url.get<std::string>();
  }
  return std::nullopt;
}

Result<std::vector<fs::path>> staged_files(const fs::path& stage) {
  std::vector<fs::path> staged;
  TOLM_TRY(storage::walk_tree(stage,
                              [&](const storage::TreeEntry& entry) -> Status {
                                if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
                                const auto extract =
                                    std::find(entry.relative.begin(), entry.relative.end(), fs::path(kExtractFolder));
                                if (extract == entry.relative.end()) staged.push_back(entry.relative);
                                return ok_status();
                              },
                              {.links = storage::LinkRule::kSkip}));
  return staged;
}

Status copy_import_tree(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& stage,
                        const fs::path& game, storage::FlushBatch& moved) {
  // Listed whole before anything moves: a folder being emptied while it is listed may hide entries.
  TOLM_ASSIGN_OR_RETURN(const std::vector<fs::path> staged, staged_files(stage));
  for (const fs::path& relative : staged) {
    const fs::path destination = game / relative;
    TOLM_TRY(storage::refuse_links(links, destination));
    TOLM_TRY(files.create_folders(destination.parent_path()));
    TOLM_TRY(files.rename(stage / relative, destination));
    moved.add(destination);
  }
  return ok_status();
}

Status apply_import(const Imports& imports, model::Core& core, std::string_view token) {
  const std::optional<KeptReview> review = take_review(core, token);
  if (!review) return fail(kImportReviewGone);
  TOLM_TRY(model::ensure_game_stopped(core, review->game_id));
  TOLM_TRY(storage::refuse_links(core.links, review->source));
  TOLM_TRY(check_source(*review));
  TOLM_ASSIGN_OR_RETURN(const fs::path game, model::game_folder(core, review->game_id));
  // A game that an import or restore left half-way is brought back by its backup first: another
  // import's backup would keep the half-way state as the one to go back to.
  if (const std::optional<model::PendingRecovery> recovery = model::pending_recovery(game)) {
    return model::recovery_refusal(*recovery);
  }
  sweep_leftovers(imports, core, review->game_id);
  const fs::path stage = import_staging(game, token);
  TOLM_TRY(core.files->create_folders(stage));
  model::report_phase(core, review->game_id, Phase::kImporting, kStagingContent);
  TOLM_TRY(stage_by_kind(imports, core, *review, token, game, stage));
  TOLM_TRY(model::check_cancelled(core));
  TOLM_ASSIGN_OR_RETURN(const std::vector<fs::path> outside, outside_the_items(stage));
  TOLM_ASSIGN_OR_RETURN(const std::string backup, backup_game_content(imports, core, review->game_id, outside));
  TOLM_TRY(model::save_transaction(*core.files, core.links, game, model::applying_import(backup, stage)));
  TOLM_TRY(commit_or_roll_back(imports, core, review->game_id, game, stage, backup));
  model::report_phase(core, review->game_id, Phase::kReady, kImportComplete);
  return ok_status();
}

Status apply_reviewed_import(const Imports& imports, model::Core& core, std::string_view token) {
  const std::optional<std::string> game_id = reviewed_game(core, token);
  const Status result = apply_import(imports, core, token);
  if (game_id) {
    // The staging goes in every outcome; a failure here leaves it and changes nothing else.
    if (const Result<fs::path> game = model::game_folder(core, *game_id); game.ok()) {
      const fs::path stage = import_staging(*game, token);
      if (storage::refuse_links(core.links, stage).ok() && platform::is_folder_at(stage))
        (void)core.files->remove_tree(stage);
    }
  }
  return result;
}

}  // namespace tolm::imports
