// CurseForge's side of content discovery and planning: the requests the launcher sends after
// kCurseforgeApiBase and the readers of CurseForge's answers, turning its mods, files and
// categories into the launcher's records. modrinth_reader.h is the same for Modrinth, role for
// role. The requests themselves are made through curseforge_request by CurseForge's row of the
// provider table (curseforge_ops.cc), the file lists (versions.h) and the planner
// (dependency_resolution.h). All pure; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/planned_file.h"
#include "content/provider.h"
#include "model/records.h"

namespace tolm::content {

struct SearchRequest;  // search.h
struct CategoryEntry;  // categories.h

inline constexpr const char* kCurseforgeModpackPlan = "CurseForge modpacks can't be installed by TOLM yet.";

// --- Search ---

// The path of the CurseForge search (after kCurseforgeApiBase), query included. Mods for a Fabric
// game are asked with "&modLoaderType=4"; for a Quilt game with "&modLoaderTypes=[4,5]"
// (form-encoded), Fabric's and Quilt's, so mods whose files are tagged only Quilt are found too.
std::string curseforge_search_path(const SearchRequest& request);

// One search card from a CurseForge mod found for `kind`: {author, categories, description,
// downloads, follows, icon, id, image, kind, provider, slug, title, updated, url}. Values are
// copied as CurseForge gave them unless a rule says otherwise; what is missing reads as null.
nlohmann::json parse_curseforge_mod(const nlohmann::json& mod, std::string_view kind);

// --- Versions ---

// The file lists of a project to ask for: "/mods/<id>/files?gameVersion=<version,
// form-encoded>&pageSize=50", one path alone for a kind other than a mod; for a mod one per loader
// type, as the list takes only one: "&modLoaderType=4" (Fabric's), and in a Quilt game a second
// path with "&modLoaderType=5" (Quilt's), so files tagged only Quilt come back too.
std::vector<std::string> curseforge_files_paths(std::string_view id, const model::Game& game, std::string_view kind);

// Whether a CurseForge file's "gameVersions" lists the game's version and, for a mod, "Fabric"
// (or, in a Quilt game, "Fabric" or "Quilt").
bool curseforge_file_fits(const nlohmann::json& file, const model::Game& game, std::string_view kind);

// Stable: by "fileDate" text, byte for byte, newest first; files whose date is no text last, in
// the order they had.
void sort_files_by_date(std::vector<nlohmann::json>& files);

// The page's record of a CurseForge file: {blocked, date, downloads, gameVersions, id, loaders,
// name, number, type}, with "blocked" (no "downloadUrl", or null), the id as decimal text (null
// unless a non-negative whole number), no loaders, and the type from "releaseType": 2 "beta", 3
// "alpha", anything else "release".
nlohmann::json curseforge_content_version(const nlohmann::json& file);

// The first CurseForge file whose "releaseType" is the integer 1, else the first; none for [].
std::optional<nlohmann::json> find_release_file(const std::vector<nlohmann::json>& files);

// --- Files ---

// The kind of a CurseForge mod by its "classId": 6 mod, 12 resourcepack, 6552 shader; 4471 (a
// modpack) fails with kCurseforgeModpackPlan; any other class keeps `requested`.
Result<std::string> curseforge_kind(const nlohmann::json& class_id, std::string_view requested);

// The first CurseForge hash whose "algo" is the integer 1 (SHA-1); none otherwise.
std::optional<nlohmann::json> find_sha1_hash(const nlohmann::json& hashes);

// The planned file of `file` of `mod` (read as `id`, named `title`, of `kind`): it must have a
// download URL on a CurseForge CDN host, a SHA-1 and a file name. Fails with "<title>'s author only
// allows downloads from the CurseForge website.", "<title>'s file is outside the CurseForge
// CDN.", "<title> has no checksum on CurseForge." or kNoFilename, in that order.
Result<PlannedFile> curseforge_planned_file(const nlohmann::json& mod, const nlohmann::json& file,
                                            const std::string& id, const std::string& title, const std::string& kind);

// --- Dependencies ---

// The mods a file requires (relationType 3), as decimal ids, in order; a "modId" that is no
// non-negative whole integer is passed over.
std::vector<std::string> curseforge_dependencies(const nlohmann::json& file);

// --- Project page ---

// The page of a CurseForge mod (the reply's "data") asked for by `id`, with the request's `kind`
// echoed: {body, categories, description, downloads, follows, gallery, icon, id, kind, license,
// links {discord, issues, source, wiki}, provider, slug, title, updated, url}. Values are copied
// as CurseForge gave them unless a rule says otherwise; what is missing reads as null.
nlohmann::json curseforge_project_page(const nlohmann::json& mod, std::string_view id, const nlohmann::json& kind);

// --- Categories ---

// "/categories?gameId=432&classId=<curseforge_class_id(kind)>".
std::string curseforge_categories_path(std::string_view kind);

// The entries of CurseForge's reply ("data"), in the provider's order: elements whose "id" is a
// non-negative whole number and whose "name" is text.
std::vector<CategoryEntry> read_curseforge_categories(const nlohmann::json& reply);

// CurseForge's list, sorted stably by label alone in byte order.
void sort_by_label(std::vector<CategoryEntry>& entries);

}  // namespace tolm::content
