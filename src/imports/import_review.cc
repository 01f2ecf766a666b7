// The import review of import_review.h: the checks of a file or a folder source against one
// game, as a straight chain whose first failure ends the review before anything is kept.
#include "imports/import_review.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "imports/archive_listing.h"
#include "imports/archive_rules.h"
#include "imports/drop_classification.h"
#include "imports/kind_detection.h"
#include "imports/pack_loader.h"
#include "imports/pack_paths.h"
#include "imports/version_range.h"
#include "model/library.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/text_files.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kSourceGone = "The selected source no longer exists.";
constexpr const char* kNoGameData = "No supported game data was found in this folder.";
constexpr const char* kFolderCopyNote =
    "Only saves, mods, resourcepacks, shaderpacks, options.txt and servers.dat are copied. Account and session files "
    "are never opened.";
constexpr const char* kVersionUncertain =
    "Source game version could not be established uniquely. Confirm the selected game matches before importing "
    "worlds.";
constexpr const char* kQuiltModNote = "Quilt mod. Quilt checks its dependencies when the game starts.";
constexpr const char* kDependenciesNote =
    "Declared dependencies are listed below. Missing mod dependencies are not installed automatically.";
constexpr const char* kUnsupportedPackFormat = "Unsupported Modrinth pack format.";
constexpr const char* kPackFilesMissing = "Pack file list missing";
constexpr const char* kPackPathMissing = "Pack path missing";
constexpr const char* kOutsideCdn = "Pack uses a download host outside the allowed Modrinth CDN.";
constexpr const char* kPackFilesNote =
    "Client-supported pack files and overrides will be copied. Optional client files are skipped.";
constexpr const char* kShaderNote =
    "Shaders need Iris (or another shader mod) in this game. Discover's performance pack and Iris are one click away.";
constexpr const char* kWorldNote =
    "A copy is imported. Minecraft may upgrade the copied world when opened; the source stays untouched.";
constexpr const char* kMultipleWorlds = "Archive contains multiple worlds.";
constexpr const char* kBackupText = "A verified backup of existing content is made before changes.";

constexpr std::size_t kMaxVersionEntries = 256;
constexpr std::uint64_t kStagingMargin = 67'108'864;  // 64 MiB
constexpr std::uint64_t kMebibyte = 1'048'576;

// What the steps of one source find, before the common steps add the target's side.
struct Findings {
  std::string kind;
  std::vector<std::string> notes;
  std::vector<std::string> dependencies;
  std::string fingerprint;
  json meta = json::object();
  std::uint64_t expanded_bytes = 0;
  std::uint64_t file_count = 0;
  // A pack's archive entries, for the files it would replace beside the backed-up items.
  std::vector<std::string> pack_entries;
};

// The versions the folder's "versions" names by a version.json whose "id" is the entry's own name:
// at most the first 256 entries are looked at. Fails only with kLinksRefused for a linked
// candidate.
Result<std::vector<std::string>> found_versions(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  fs::directory_iterator entries(folder / "versions", error);
  if (error) return found;
  const storage::LinkGuard links(folder);
  for (std::size_t seen = 0; seen < kMaxVersionEntries && entries != fs::directory_iterator();
       ++seen, entries.increment(error)) {
    if (error) break;
    const std::string name = decode_utf8_lossy(entries->path().filename().native());
    if (!storage::safe_relative_path(name).ok()) continue;
    const fs::path candidate = entries->path() / (name + ".json");
    TOLM_TRY(storage::refuse_links(links, candidate));
    const std::optional<std::string> text = storage::read_text_capped(links, candidate);
    const std::optional<json> metadata = text ? parse_json(*text) : std::nullopt;
    const std::string* id = metadata ? json_text_member(*metadata, "id") : nullptr;
    if (id != nullptr && *id == name) found.push_back(name);
  }
  return found;
}

// Steps F1 to F6: a game folder, another launcher's or the official one.
Result<Findings> review_folder(const fs::path& folder, const model::Game& game) {
  std::size_t items = 0;
  for (const std::string_view item : kGameDataItems) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder / item, error))) ++items;
  }
  if (items == 0) return fail(kNoGameData);
  Findings findings;
  findings.kind = "launcher";
  findings.notes.emplace_back(kFolderCopyNote);
  TOLM_ASSIGN_OR_RETURN(const std::vector<std::string> versions, found_versions(folder));
  if (versions.size() == 1 && versions.front() == game.version) {
    findings.notes.push_back("Version metadata matches " + game.version + ".");
  } else if (versions.size() == 1) {
    return fail("Source version " + versions.front() + " differs from target " + game.version +
                ". Create or choose a matching game before importing.");
  } else {
    findings.notes.emplace_back(kVersionUncertain);
  }
  TOLM_ASSIGN_OR_RETURN(FolderFingerprint hashed, hash_import_folder(folder));
  findings.fingerprint = std::move(hashed.fingerprint);
  findings.expanded_bytes = hashed.bytes;
  findings.file_count = hashed.files;
  return findings;
}

// A5: a Fabric or Quilt mod.
Status review_mod(const Imports& imports, const model::Core& core, const model::Game& game, Findings& findings) {
  if (const Status fits = check_mod_requirements(game, findings.meta, "mod"); !fits.ok()) {
    return fail(fits.error() + " Choose another game.");
  }
  const json* fabric = json_member(findings.meta, "fabric.mod.json");
  if (fabric == nullptr || fabric->is_null()) findings.notes.emplace_back(kQuiltModNote);
  const json* depends = json_member(fabric, "depends");
  if (depends != nullptr && depends->is_object()) {
    TOLM_ASSIGN_OR_RETURN(findings.dependencies, summarize_target_game(core, game, *depends, imports.receipt_java));
    const json* minecraft = json_member(*depends, "minecraft");
    if (minecraft != nullptr && !json_version_matches(*minecraft, game.version)) {
      return fail("This mod requires Minecraft " + minecraft->dump(-1, ' ', false, json::error_handler_t::replace) +
                  "; the selected game uses " + game.version + ".");
    }
  }
  findings.notes.emplace_back(kDependenciesNote);
  return ok_status();
}

// A6 step 5: one file the pack's index lists.
Status check_pack_file(const json& file) {
  const std::string* path = json_text_member(file, "path");
  if (path == nullptr) return fail(kPackPathMissing);
  TOLM_TRY(storage::safe_relative_path(*path));
  TOLM_TRY(check_name_lengths(*path));
  if (!is_allowed_pack_path(*path)) {
    return fail("This pack wants to write \"" + *path +
                "\", which TOLM never lets a pack change (programs, launcher accounts or TOLM's own files).");
  }
  const json* downloads = json_member(file, "downloads");
  if (downloads == nullptr || !has_modrinth_cdn_url(*downloads)) return fail(kOutsideCdn);
  return ok_status();
}

// A6: a Modrinth pack.
Status review_mrpack(const model::Game& game, Findings& findings) {
  const json* index = json_member(findings.meta, "modrinth.index.json");
  const json* format = json_member(index, "formatVersion");
  const std::string* game_name = index == nullptr ? nullptr : json_text_member(*index, "game");
  if (format == nullptr || !format->is_number_integer() || *format != 1 || game_name == nullptr ||
      *game_name != "minecraft") {
    return fail(kUnsupportedPackFormat);
  }
  TOLM_TRY(mrpack_loader(findings.meta));
  if (const Status fits = check_pack_loader(game, findings.meta); !fits.ok()) {
    return fail(fits.error() + " Create a matching game, or drop the pack on TOLM to have it made for you.");
  }
  const json* files = json_member(index, "files");
  if (files == nullptr || !files->is_array()) return fail(kPackFilesMissing);
  for (const json& file : *files) TOLM_TRY(check_pack_file(file));
  findings.notes.emplace_back(kPackFilesNote);
  return ok_status();
}

// A9: a world, which must be one.
Status review_world(const std::vector<std::string>& entries, Findings& findings) {
  std::vector<std::string> roots;
  for (const std::string& entry : entries) {
    if (entry != "level.dat" && !entry.ends_with("/level.dat")) continue;
    std::string root = entry.substr(0, entry.size() - std::string_view("level.dat").size());
    while (!root.empty() && root.back() == '/') root.pop_back();
    roots.push_back(std::move(root));
  }
  if (roots.size() != 1) return fail(kMultipleWorlds);
  findings.meta["worldRoot"] = roots.front();
  findings.notes.emplace_back(kWorldNote);
  return ok_status();
}

// Steps A1 to A9: an archive.
Result<Findings> review_file(const Imports& imports, const model::Core& core, const fs::path& source,
                             const model::Game& game) {
  TOLM_ASSIGN_OR_RETURN(ArchiveListing listing, inspect_archive(source));
  Findings findings;
  findings.meta = std::move(listing.meta);
  const json* expanded = json_member(findings.meta, "expandedBytes");
  findings.expanded_bytes = expanded != nullptr && expanded->is_number_unsigned() ? expanded->get<std::uint64_t>() : 0;
  findings.file_count = listing.entries.size();
  TOLM_ASSIGN_OR_RETURN(findings.fingerprint, storage::hash_file(source, "sha256"));
  TOLM_ASSIGN_OR_RETURN(findings.kind, classify_archive(listing.entries, findings.meta));
  // Worlds and Modrinth packs are extracted on the way in.
  if (findings.kind == "world" || findings.kind == "mrpack") TOLM_TRY(check_entry_name_lengths(listing.entries));

  if (findings.kind == "resource" || findings.kind == "shader") {
    if (const std::optional<std::string> root = find_pack_root_folder(listing.entries)) {
      findings.notes.push_back("This pack is inside a folder (\"" + *root +
                               "\"). TOLM repackages it so the pack starts at the top level, as Minecraft and Iris "
                               "expect.");
      findings.meta["wrapRoot"] = *root;
    }
  }
  if (findings.kind == "mod") {
    TOLM_TRY(review_mod(imports, core, game, findings));
  } else if (findings.kind == "mrpack") {
    TOLM_TRY(review_mrpack(game, findings));
    findings.pack_entries = std::move(listing.entries);
  } else if (findings.kind == "resource") {
    TOLM_ASSIGN_OR_RETURN(std::string note, check_resource_pack_format(core.data_dir, game, findings.meta));
    findings.notes.push_back(std::move(note));
  } else if (findings.kind == "shader") {
    findings.notes.emplace_back(kShaderNote);
  } else if (findings.kind == "world") {
    TOLM_TRY(review_world(listing.entries, findings));
  }
  return findings;
}

// C2: the target's game data once for the backup, the expanded import twice (staging and the
// copy into place), and a margin.
Status check_disk_space(const Imports& imports, const model::Core& core, const fs::path& target,
                        std::uint64_t expanded_bytes) {
  const std::uint64_t need = saturating_add(
      saturating_add(measure_game_data_folder(target), saturating_add(expanded_bytes, expanded_bytes)), kStagingMargin);
  if (imports.free_space(core.data_dir) >= need) return ok_status();
  return fail("Not enough disk space for staging and backup. Need " + std::to_string(need / kMebibyte) + " MB.");
}

json review_json(std::string token, std::string_view game_id, std::string_view source, const model::Game& game,
                 const fs::path& target, Findings findings) {
  std::vector<std::string> replaces = pack_replaces(target, findings.meta, findings.pack_entries);
  return json{{"token", std::move(token)},
              {"gameId", game_id},
              {"source", source},
              {"filename", title_from_file_name(fs::path(source))},
              {"kind", std::move(findings.kind)},
              {"notes", std::move(findings.notes)},
              {"dependencies", std::move(findings.dependencies)},
              {"fingerprint", std::move(findings.fingerprint)},
              {"meta", std::move(findings.meta)},
              {"expandedBytes", findings.expanded_bytes},
              {"fileCount", findings.file_count},
              {"backup", kBackupText},
              {"replaces", std::move(replaces)},
              {"version", game.version},
              {"loader", game.loader ? json(*game.loader) : json(nullptr)}};
}

}  // namespace

Result<json> inspect_import(const Imports& imports, model::Core& core, std::string_view game_id,
                            std::string_view source) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, game_id));
  const fs::path path(source);
  TOLM_TRY(storage::refuse_links(core.links, path));
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return fail(kSourceGone);

  TOLM_ASSIGN_OR_RETURN(Findings findings,
                        fs::is_directory(status) ? review_folder(path, game) : review_file(imports, core, path, game));
  TOLM_ASSIGN_OR_RETURN(const fs::path target, model::game_folder(core, game_id));
  TOLM_TRY(check_disk_space(imports, core, target, findings.expanded_bytes));

  std::string token = new_uuid_v4();
  json review = review_json(token, game_id, source, game, target, std::move(findings));
  core.pending.with([&](std::map<std::string, json>& pending) { pending.emplace(std::move(token), review); });
  return review;
}

std::optional<std::string> reviewed_game(model::Core& core, std::string_view token) {
  return core.pending.with([&](const std::map<std::string, json>& pending) -> std::optional<std::string> {
    const auto found = pending.find(std::string(token));
    if (found == pending.end()) return std::nullopt;
    const std::string* id = json_text_member(found->second, "gameId");
    return id == nullptr ? std::nullopt : std::optional<std::string>(*id);
  });
}

std::optional<KeptReview> take_review(model::Core& core, std::string_view token) {
  std::optional<json> kept = core.pending.with([&](std::map<std::string, json>& pending) -> std::optional<json> {
    const auto found = pending.find(std::string(token));
    if (found == pending.end()) return std::nullopt;
    json value = std::move(found->second);
    pending.erase(found);
    return value;
  });
  if (!kept) return std::nullopt;
  const auto text = [&](std::string_view key) {
    const std::string* member = json_text_member(*kept, key);
    return member == nullptr ? std::string() : *member;
  };
  KeptReview review{text("gameId"), text("source"), text("kind"), text("fingerprint")};
  if (const json* meta = json_member(*kept, "meta"); meta != nullptr && meta->is_object()) review.meta = *meta;
  return review;
}

}  // namespace tolm::imports
