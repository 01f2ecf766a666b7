// The content manifest of a game, tolm-content.json: the record of the content files the
// program itself placed into the game's folder, keyed by content path ("mods/example.jar").
// Files copied in by hand are not in it; disabling a file (".disabled" appended) or deleting it
// leaves its entry alone, and every reader passes over entries whose file is gone. Here are the
// kinds' folders, when a content file counts as present, the reader and the writer of the
// manifest with the install step that places downloaded files, and the listing the page shows.
// Every call blocks on the file system; any thread, one install of a game at a time.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/content_place.h"
#include "content/planned_file.h"
#include "model/data_layout.h"
#include "model/records.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace tolm::content {

using model::kManifestFile;
inline constexpr const char* kChooseContentKind = "Choose mods, resource packs or shaders.";

// The folder of a kind, matched exactly: "mod" "mods", "resourcepack" "resourcepacks", "shader"
// "shaderpacks"; any other text (also "modpack") fails with kChooseContentKind.
Result<std::string> content_folder(std::string_view kind);

// True when <game folder>/<content path>, or that name with ".disabled" appended, is a regular
// file (links followed; a folder does not count). A content path that is not a safe relative
// path (rooted, "..", ...) is never present.
bool content_file_present(const std::filesystem::path& game_folder, std::string_view content_path);

// The game's manifest as it was read when the file parses as JSON and its "items" is an object;
// otherwise, whatever the reason, a fresh {"items": {}, "schema": 1}. Never fails. For the
// readers that only look (the listing, planning).
nlohmann::json read_content_manifest(const std::filesystem::path& game_folder);

// The manifest a change of the game's content starts from: as read_content_manifest for no file,
// a file that is not JSON, not an object or whose "items" is not an object (fresh), but fails
// with "tolm-content.json can't be read: <reason>" when something is there that cannot be read
// whole: no regular file (a FIFO answers at once, never waited on), a file above the whole-file
// cap, a document nested deeper than the JSON reader goes, or a read error (the system's text).
// Such a file holds entries nobody can see, and the next write would replace them all.
Result<nlohmann::json> read_content_manifest_to_change(const std::filesystem::path& game_folder);

// The same from the bytes of the file, read: the manifest, or a fresh one for bytes that are not
// JSON, not an object or whose "items" is not an object; fails only for a document nested deeper
// than the JSON reader goes. Pure.
Result<nlohmann::json> read_content_manifest_text(std::string_view text);

// The first content path, in byte order, whose entry has texts "provider" and "project" equal to
// the given ones and whose file is present; nothing otherwise.
std::optional<std::string> find_installed_item(const std::filesystem::path& game_folder, const nlohmann::json& manifest,
                                               std::string_view provider, std::string_view project);

// What write_content_manifest did, kept also when it fails: the notes for the user, the absolute
// paths of the files it put into the game (the caller removes them after a failure), and one
// {"dependency", "path", "title"} per placed file for the install's reply.
struct PlacedContent {
  std::vector<std::string> notes;
  std::vector<std::filesystem::path> placed;
  std::vector<nlohmann::json> installed;
};

// Places each staged file, in order, into the game and records it in `manifest` (as read by
// read_content_manifest; unknown top-level members are kept), then writes the manifest once.
// A file whose content path is present (also disabled) is skipped with the note "<file name> was
// already in <folder>." and neither it nor its entry changes. Fails at the first file that
// cannot be handled, with kChooseContentKind, safe_relative_path's text for a file name that
// could leave the folder (the install checks names before it downloads), the system's text when
// the folder cannot be made, refuse_links_naming's "<link>: " + kLinksRefused, "couldn't write <content path>: <system
// text>" or hash_file's text; then with the manifest writer's. The manifest file is written only when every file was
// handled. Files are placed, folders made and the manifest written through `files`; every entry written by this call
// is stamped "installed" with one reading of `clock`.
Status write_content_manifest(const std::vector<StagedFile>& staged, const std::filesystem::path& game_folder,
                              nlohmann::json manifest, PlacedContent& out, platform::FileSystem& files,
                              const platform::Clock& clock);

// The entries whose file is present, in content-path order, each with "path" (its content path)
// and "enabled" (whether the plain name is a file) added; an entry that is not an object counts
// as null and gives those two members alone. Changes nothing.
nlohmann::json list_installed_content(const std::filesystem::path& game_folder);

// The loader part of the messages about a project without a fitting file: " with Quilt" or
// " with Fabric" for a mod in a game with a loader, else "".
std::string loader_label(const model::Game& game, std::string_view kind);

}  // namespace tolm::content
