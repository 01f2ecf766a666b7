// Modrinth's side of content discovery and planning: the requests the launcher sends to
// kModrinthApiBase and the readers of Modrinth's answers, turning its search hits, versions,
// files, projects and tags into the launcher's records. curseforge_reader.h is the same for
// CurseForge, role for role. The requests themselves are made by Modrinth's row of the provider
// table (modrinth_ops.cc), the version lists (versions.h) and the planner
// (dependency_resolution.h). All pure; any thread.
#pragma once

#include <cstdint>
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

// The body of a Modrinth page is cut to this many characters.
inline constexpr size_t kProjectBodyCap = 30'000;

// --- Search ---

// The Modrinth filter of a request: groups of alternative facet texts, every group required:
// the project type; one group per category; with a game its version and, for mods, its loader
// tags; without one the version and, for mods and modpacks, the loader that were given; for
// modpacks last the Fabric-or-Quilt group.
std::vector<std::vector<std::string>> search_facets(const SearchRequest& request);

// The query of GET /search at Modrinth: query, facets, index, offset, limit, form-encoded.
std::string modrinth_search_query(const SearchRequest& request);

// One search card from a Modrinth hit: {author, categories, description, downloads, follows,
// icon, id, image, kind, provider, slug, title, updated, url}. Values are copied as Modrinth gave
// them unless a rule says otherwise; what is missing reads as null.
nlohmann::json parse_modrinth_hit(const nlohmann::json& hit);

// --- Versions ---

// kModrinthApiBase + "/project/<id>/version", and its query: with a game "game_versions" =
// ["<version>"], then "loaders" = platform_tag's tags when there are any; without a game for a modpack only
// "loaders" = ["fabric","quilt"]; otherwise no "?" at all. Values are compact JSON, form-encoded.
// `id` must have passed check_project_id.
std::string modrinth_versions_url(std::string_view id, const std::optional<model::Game>& game, std::string_view kind);

// The page's record of a Modrinth version: {date, downloads, gameVersions, id, loaders, name,
// number, type} copied as they are (null when missing).
nlohmann::json modrinth_content_version(const nlohmann::json& version);

// The version when there is one and it fits the game (version_fits_game); else none.
std::optional<nlohmann::json> keep_fitting_version(const std::optional<nlohmann::json>& version,
                                                   const model::Game& game, std::string_view kind);

// The first Modrinth version whose "version_type" is "release", else the first; none for [].
std::optional<nlohmann::json> find_release_version(const std::vector<nlohmann::json>& versions);

// --- Files ---

// One element of a version's "files" as the launcher reads it: each text member only when it is
// text, and the declared size only when it is a non-negative whole number (else 0, which
// downloads read as unknown).
struct ModrinthFile {
  std::optional<std::string> url;
  std::optional<std::string> filename;
  std::optional<std::string> sha512;  // hashes.sha512
  std::optional<std::string> sha1;    // hashes.sha1
  uint64_t size = 0;
  bool primary = false;  // "primary" is true
};

ModrinthFile read_modrinth_file(const nlohmann::json& file);

// The element of the version's "files" whose "primary" is true, else the first; nothing when
// "files" is no array or empty.
std::optional<ModrinthFile> primary_file(const nlohmann::json& version);

// The planned file of `version` of `project` (read as `project_id`, named `title`, of `kind`):
// its primary file, which must have a URL on the Modrinth CDN, a file name and a SHA-512. Fails
// with "<title> has no downloadable file.", kNoFileUrl, "<title>'s file is outside the Modrinth
// CDN.", kNoFilename or kMissingChecksum, in that order.
Result<PlannedFile> modrinth_planned_file(const nlohmann::json& project, const nlohmann::json& version,
                                          const std::string& project_id, const std::string& title,
                                          const std::string& kind);

// --- Dependencies ---

// A dependency a version declares that planning acts on.
struct ModrinthDependency {
  std::string project;
  std::optional<std::string> version;  // the version it names, if any
  bool required = false;               // "required"; else "incompatible"
};

// The version's "dependencies" whose "project_id" and "dependency_type" are texts and whose type
// is "required" or "incompatible", in order.
std::vector<ModrinthDependency> modrinth_dependencies(const nlohmann::json& version);

// --- Project page ---

// The page of a Modrinth project object asked for by `id`: {body, categories, description,
// downloads, follows, gallery, icon, id, kind, license, links {discord, issues, source, wiki},
// provider, slug, title, updated, url}. Values are copied as Modrinth gave them unless a rule says
// otherwise; what is missing reads as null.
nlohmann::json modrinth_project_page(const nlohmann::json& project, std::string_view id);

// --- Categories ---

// The category entries of Modrinth's tag list for `kind`, in the provider's order: elements whose
// "project_type" is the kind and whose "name" passes is_category_name.
std::vector<CategoryEntry> read_modrinth_categories(const nlohmann::json& reply, std::string_view kind);

// The order of Modrinth's list: group "categories" before every other group, then by label in
// byte order; the other groups are not told apart. Strict weak order for std::stable_sort.
bool compare_categories(const CategoryEntry& a, const CategoryEntry& b);

}  // namespace tolm::content
