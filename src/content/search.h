// Content search: one page of at most 24 projects of one kind from Modrinth or CurseForge,
// narrowed to what fits one game when a game takes part, as cards of one shape for both
// providers. The op itself is search_content (content.h); the pieces below are pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace tolm::content {

inline constexpr const char* kCurseforgeModpackSearch =
    "CurseForge modpacks can't be installed by TOLM yet. Use a Modrinth modpack, or bring an existing CurseForge "
    "instance with Migration Hub.";

inline constexpr uint32_t kSearchPageSize = 24;
inline constexpr uint64_t kSearchOffsetCap = 9000;
inline constexpr size_t kSearchQueryCap = 100;  // characters
inline constexpr size_t kSearchCategoryCap = 8;

// What a search asks for, its arguments read and checked.
struct SearchRequest {
  std::string kind;
  std::string query;  // trimmed, at most kSearchQueryCap characters
  uint64_t offset = 0;
  std::string sort;                     // as given; each provider maps what it knows
  std::optional<model::Game> game;      // when one takes part; it overrides version and loader
  std::vector<std::string> categories;  // the valid names, in order, at most kSearchCategoryCap
  std::optional<std::string> version;
  std::optional<std::string> loader;  // "fabric", "quilt", "forge" or "neoforge"
};

// A category name as Modrinth spells them and search accepts them: 1 to 40 bytes of a-z, 0-9,
// "+", "-" and "_".
bool is_category_name(std::string_view name);

// The Modrinth filter of a request: groups of alternative facet texts, every group required:
// the project type; one group per category; with a game its version and, for mods, its loader
// tags; without one the version and, for mods and modpacks, the loader that were given; for
// modpacks last the Fabric-or-Quilt group.
std::vector<std::vector<std::string>> search_facets(const SearchRequest& request);

// The query of GET /search at Modrinth: query, facets, index, offset, limit, form-encoded.
std::string modrinth_search_query(const SearchRequest& request);

// The path of the CurseForge search (after CURSEFORGE_API_BASE), query included.
std::string curseforge_search_path(const SearchRequest& request);

// One search card from a Modrinth hit, and from a CurseForge mod found for `kind`: {author,
// categories, description, downloads, follows, icon, id, image, kind, provider, slug, title,
// updated, url}. Values are copied as the provider gave them unless a rule says otherwise; what
// is missing reads as null.
nlohmann::json parse_modrinth_hit(const nlohmann::json& hit);
nlohmann::json parse_curseforge_mod(const nlohmann::json& mod, std::string_view kind);

}  // namespace tolm::content
