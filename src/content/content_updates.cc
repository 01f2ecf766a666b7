// Updates of installed content from Modrinth: the lookup of newer versions by the files' SHA-1
// (discoverUpdates) and the replacement of one file by a chosen version (discoverUpdate).
#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/time_text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "content/content.h"
#include "content/content_kind.h"
#include "content/content_place.h"
#include "content/modrinth_reader.h"
#include "content/provider_json.h"
#include "content/provider_ops.h"
#include "content/staging_folder.h"
#include "model/library.h"
#include "model/progress.h"
#include "network/download.h"
#include "network/fetch.h"
#include "storage/atomic_file.h"
#include "storage/flush_batch.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"

namespace tolm::content {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kChooseGame = "Choose a game first.";
constexpr const char* kMissingPath = "Missing path";
constexpr const char* kNotUpdatable = "Only mods, resource packs and shaders can be updated.";
constexpr const char* kFileGone = "That file is no longer in this game.";
constexpr const char* kVersionDoesNotFit = "That version doesn't fit this game.";
constexpr const char* kNoFile = "No file.";
constexpr const char* kOutsideCdn = "The file is outside the Modrinth CDN.";
constexpr const char* kUnsafeFileName = "Unsafe file name.";
constexpr const char* kNewNameTaken = "A file with the new name is already in this game.";
constexpr const char* kOldNotRemoved = "The old version couldn't be removed, so nothing changed: ";

struct ScannedKind {
  const char* kind;
  const char* folder;
  const char* ending;
};
constexpr std::array<ScannedKind, 3> kScannedKinds = {{
    {"mod", "mods", "jar"},
    {"resourcepack", "resourcepacks", "zip"},
    {"shader", "shaderpacks", "zip"},
}};

struct HashedFile {
  std::string content_path;
  std::string sha1;
};

// The files of one kind's folder that can be looked up, in listing order: regular files (links
// followed) whose UTF-8 name, lower-cased, ends with the kind's ending, each with its SHA-1. A
// folder that cannot be listed and a file that cannot be read contribute nothing.
std::vector<HashedFile> hash_folder(const fs::path& game_folder, const ScannedKind& scanned) {
  std::vector<HashedFile> hashed;
  std::error_code error;
  fs::directory_iterator listing(game_folder / scanned.folder, error);
  if (error) return hashed;
  for (const fs::directory_entry& entry : listing) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    if (!is_valid_utf8(name) || !unicode_lower(name).ends_with(scanned.ending)) continue;
    Result<std::string> sha1 = storage::hash_file(entry.path(), "sha1");
    if (!sha1.ok()) continue;
    hashed.push_back({std::string(scanned.folder) + "/" + name, std::move(*sha1)});
  }
  return hashed;
}

std::string modrinth_url(std::string_view path) { return std::string(kModrinthApiBase) + std::string(path); }

// True when some file of the version has the SHA-1: the installed file is that version's.
bool holds_sha1(const json& files, const std::string& sha1) {
  for (const json& file : files) {
    if (read_modrinth_file(file).sha1 == sha1) return true;
  }
  return false;
}

// The update entries of one kind's hashed files; the two lookups are POSTs, never retried.
Result<std::vector<json>> kind_updates(const Content& content, const model::Game& game, const ScannedKind& scanned,
                                       const std::vector<HashedFile>& files) {
  json hashes = json::array();
  for (const HashedFile& file : files) hashes.push_back(file.sha1);
  const json update_body = {{"algorithm", "sha1"},
                            {"game_versions", {game.version}},
                            {"hashes", hashes},
                            {"loaders", platform_tag(game, scanned.kind)}};
  TOLM_ASSIGN_OR_RETURN(const json newest,
                        network::fetch_json(content.http, modrinth_url("/version_files/update"), update_body, {}));
  const json identify_body = {{"algorithm", "sha1"}, {"hashes", hashes}};
  TOLM_ASSIGN_OR_RETURN(const json known,
                        network::fetch_json(content.http, modrinth_url("/version_files"), identify_body, {}));

  std::vector<json> entries;
  for (const HashedFile& file : files) {
    const json latest = member(newest, file.sha1);
    const json latest_files = member(latest, "files");
    if (!latest_files.is_array() || holds_sha1(latest_files, file.sha1)) continue;
    entries.push_back({{"current", member(member(known, file.sha1), "version_number")},
                       {"kind", scanned.kind},
                       {"latest", member(latest, "version_number")},
                       {"name", member(latest, "name")},
                       {"path", file.content_path},
                       {"project", member(latest, "project_id")},
                       {"versionId", member(latest, "id")}});
  }
  return entries;
}

// Gives each entry the title and icon of its project, one lookup for all of them.
Status add_titles(const Content& content, std::vector<json>& entries) {
  json ids = json::array();
  for (const json& entry : entries) {
    if (entry["project"].is_string()) ids.push_back(entry["project"]);
  }
  if (ids.empty()) return ok_status();
  TOLM_ASSIGN_OR_RETURN(
      const json projects,
      network::fetch_json(content.http, modrinth_url("/projects?ids=" + form_encode(ids.dump())), std::nullopt, {}));
  if (!projects.is_array()) return ok_status();
  for (json& entry : entries) {
    for (const json& project : projects) {
      if (member(project, "id") != entry["project"] || entry["project"].is_null()) continue;
      entry["title"] = member(project, "title");
      entry["icon"] = member(project, "icon_url");
      break;
    }
  }
  return ok_status();
}

Result<std::string> updated_kind(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  if (first == "mods") return std::string("mod");
  if (first == "resourcepacks") return std::string("resourcepack");
  if (first == "shaderpacks") return std::string("shader");
  return fail(kNotUpdatable);
}

// The manifest entry of the replaced file, moved to the new content path and stamped with the
// version, written into `manifest` (as read before the files were swapped). A file without an
// entry (copied in by hand) gets one from the args.
Status record_update(const Content& content, model::Core& core, const fs::path& game_folder, json manifest,
                     const json& args, const std::string& old_path, const std::string& new_path,
                     const std::string& kind, const json& version) {
  TOLM_ASSIGN_OR_RETURN(std::string sha1, storage::hash_file(game_folder / new_path, "sha1"));
  json& items = manifest["items"];
  json entry = nullptr;
  if (const auto found = items.find(old_path); found != items.end()) {
    entry = std::move(*found);
    items.erase(old_path);
  }
  if (!entry.is_object()) {
    const auto arg_text = [&](const char* key) {
      const std::optional<std::string> text = text_member(args, key);
      return text ? json(*text) : json(nullptr);
    };
    entry = {{"icon", arg_text("icon")},
             {"kind", kind},
             {"project", member(version, "project_id")},
             {"provider", kModrinth},
             {"title", arg_text("title")}};
  }
  entry["version"] = member(version, "id");
  entry["versionName"] = member(version, "version_number");
  entry["sha1"] = std::move(sha1);
  entry["installed"] = format_rfc3339(content.clock.now());
  items[new_path] = std::move(entry);
  // The new file, which may have been copied in rather than moved, and the folder whose names
  // changed are on the disk before the manifest names it.
  storage::FlushBatch placed(game_folder);
  placed.add(game_folder / new_path);
  return storage::commit_json_record(*core.files, placed, storage::LinkGuard(game_folder), game_folder / kManifestFile,
                                     manifest);
}

// Puts the downloaded file in the old one's place and records it. The old file is first moved
// aside under a name of its own beside it, and only removed once the manifest names the new
// one: a failure of any step takes the new file back out and returns the old one to its name,
// so the game never holds both versions (a loader refuses two copies of one mod) and the
// manifest always names the file that is there. Fails with the step's text.
Status swap_and_record(platform::FileSystem& files, const fs::path& download, const fs::path& old_file,
                       const fs::path& new_file, const std::function<Status()>& record) {
  const fs::path aside = storage::temporary_path_for(old_file, new_uuid_v4());
  if (const Status moved = move_no_replace(files, old_file, aside); !moved.ok()) {
    return prefixed(kOldNotRemoved, moved.failure());
  }
  const auto put_back = [&] { (void)move_no_replace(files, aside, old_file); };
  if (const Status placed = place_file(files, download, new_file); !placed.ok()) {
    put_back();
    return placed;
  }
  if (const Status recorded = record(); !recorded.ok()) {
    (void)files.remove(new_file);
    put_back();
    return recorded;
  }
  // The update is complete without this: what is left is under a name no game loads.
  (void)files.remove(aside);
  return ok_status();
}

// The installed file an update replaces, as the args name it.
struct UpdatedFile {
  std::string game_id;
  model::Game game;
  fs::path folder;
  // The file's path in the game: "<kind's folder>/<name>".
  fs::path relative;
  std::string kind;

  fs::path old_file() const { return folder / relative; }
};

// The game, which must be stopped, and the regular file at the args' "path" in one of its
// updatable folders, no link on the way (it is moved aside and removed later: through a linked
// folder that would reach outside the game).
Result<UpdatedFile> updated_file(model::Core& core, const std::string& game_id, const json& args) {
  TOLM_TRY(model::ensure_game_stopped(core, game_id));
  TOLM_ASSIGN_OR_RETURN(model::Game game, model::find_game(core, game_id));
  TOLM_ASSIGN_OR_RETURN(fs::path folder, model::game_folder(core, game_id));
  const std::optional<std::string> path_text = text_member(args, "path");
  if (!path_text) return fail(kMissingPath);
  TOLM_ASSIGN_OR_RETURN(fs::path relative, storage::safe_relative_path(*path_text));
  TOLM_ASSIGN_OR_RETURN(std::string kind, updated_kind(relative));
  UpdatedFile updated{game_id, std::move(game), std::move(folder), std::move(relative), std::move(kind)};
  std::error_code ignored;
  if (std::distance(updated.relative.begin(), updated.relative.end()) != 2 ||
      !fs::is_regular_file(updated.old_file(), ignored)) {
    return fail(kFileGone);
  }
  TOLM_TRY(storage::refuse_links(core.links, updated.old_file()));
  return updated;
}

// The version's file to download, and the plain file name it is to have in the game.
struct UpdateDownload {
  ModrinthFile file;
  fs::path name;
};

Result<UpdateDownload> update_download(const json& version) {
  const std::optional<ModrinthFile> file = primary_file(version);
  if (!file) return fail(kNoFile);
  if (!file->url) return fail(kNoFileUrl);
  if (!is_modrinth_cdn_url(*file->url)) return fail(kOutsideCdn);
  if (!file->filename) return fail(kNoFilename);
  TOLM_ASSIGN_OR_RETURN(fs::path name, storage::safe_relative_path(*file->filename));
  if (std::distance(name.begin(), name.end()) != 1) return fail(kUnsafeFileName);
  return UpdateDownload{*file, std::move(name)};
}

// Downloads the file to `download` and checks that it is content of the updated file's kind.
Status download_update(const Content& content, model::Core& core, const UpdatedFile& updated,
                       const UpdateDownload& file, const fs::path& download) {
  model::report_phase(core, updated.game_id, model::Phase::kDownloading, "Downloading update");
  if (!file.file.sha512) return fail(kMissingChecksum);
  network::DownloadRequest request{.url = *file.file.url,
                                   .destination = download,
                                   .digest = *file.file.sha512,
                                   .kind = storage::DigestKind::kSha512,
                                   .size = file.file.size,
                                   .redirect_hosts = kModrinthOps.download_hosts};
  TOLM_TRY(network::download_verified(content.http, *core.files, core.links, request, core.cancel, {}));
  if (const Status kind_check = check_content_file_kind(download, updated.kind, updated.game); !kind_check.ok()) {
    return fail("The update " + kind_check.error() + "; nothing changed.");
  }
  return ok_status();
}

// Puts the downloaded file in the old one's place under its own name and records it in the
// manifest (swap_and_record); answers its path in the game. A new name that the game holds
// already is refused before anything moves.
Result<std::string> replace_file(const Content& content, model::Core& core, const UpdatedFile& updated,
                                 const json& args, const json& version, const fs::path& download) {
  const std::string kind_folder = updated.relative.begin()->string();
  const std::string old_path = updated.relative.generic_string();
  const std::string new_path = kind_folder + "/" + download.filename().string();
  const fs::path new_file = updated.folder / kind_folder / download.filename();
  if (new_path != old_path && content_file_present(updated.folder, new_path)) return fail(kNewNameTaken);
  TOLM_TRY(storage::refuse_links(core.links, new_file));
  Result<json> manifest = read_content_manifest_to_change(updated.folder);
  if (!manifest.ok()) return fail("The update can't be recorded (" + manifest.error() + "); nothing changed.");
  TOLM_TRY(swap_and_record(*core.files, download, updated.old_file(), new_file, [&] {
    return record_update(content, core, updated.folder, std::move(*manifest), args, old_path, new_path, updated.kind,
                         version);
  }));
  return new_path;
}

}  // namespace

Result<json> find_content_updates(const Content& content, model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const model::Game game, model::find_game(core, game_id));
  TOLM_ASSIGN_OR_RETURN(const fs::path folder, model::game_folder(core, game_id));
  std::vector<json> entries;
  for (const ScannedKind& scanned : kScannedKinds) {
    const std::vector<HashedFile> files = hash_folder(folder, scanned);
    if (files.empty()) continue;
    if (platform_tag(game, scanned.kind).empty() && std::string_view(scanned.kind) != "resourcepack") continue;
    TOLM_ASSIGN_OR_RETURN(std::vector<json> found, kind_updates(content, game, scanned, files));
    for (json& entry : found) entries.push_back(std::move(entry));
  }
  TOLM_TRY(add_titles(content, entries));
  return json(std::move(entries));
}

Result<json> update_content_item(const Content& content, model::Core& core, const json& args) {
  const std::optional<std::string> game_id = text_member(args, "gameId");
  if (!game_id) return fail(kChooseGame);
  TOLM_ASSIGN_OR_RETURN(const UpdatedFile updated, updated_file(core, *game_id, args));
  TOLM_ASSIGN_OR_RETURN(const std::string version_id, check_project_id(text_member(args, "versionId").value_or("")));
  TOLM_ASSIGN_OR_RETURN(const json version,
                        network::fetch_json(content.http, modrinth_url("/version/" + version_id), std::nullopt, {}));
  if (!version_fits_game(version, updated.game, updated.kind)) return fail(kVersionDoesNotFit);
  TOLM_ASSIGN_OR_RETURN(const UpdateDownload file, update_download(version));

  StagingFolder staging(core);
  const fs::path download = staging.path() / file.name;
  TOLM_TRY(download_update(content, core, updated, file, download));
  TOLM_ASSIGN_OR_RETURN(const std::string new_path, replace_file(content, core, updated, args, version, download));
  staging.remove();

  const std::optional<std::string> number = text_member(version, "version_number");
  const std::string message = number ? "Updated to " + *number + "." : "Updated to the latest version.";
  model::report_phase(core, *game_id, model::Phase::kReady, message);
  return json{{"message", message}, {"path", new_path}};
}

}  // namespace tolm::content
