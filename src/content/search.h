// Content search: one page of at most 24 projects of one kind from Modrinth or CurseForge,
// narrowed to what fits one game when a game takes part, as cards of one shape for both
// providers. The op itself is search_content (content.h); the request below is read once and
// each provider's reader (modrinth_reader.h, curseforge_reader.h) turns it into its own query and
// its hits into cards.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/curseforge_reader.h"
#include "content/modrinth_reader.h"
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

// One provider's answer to a search: its cards and the total of hits it reports (as it gave it).
struct SearchHits {
  nlohmann::json hits;
  nlohmann::json total;
};

// A category name as Modrinth spells them and search accepts them: 1 to 40 bytes of a-z, 0-9,
// "+", "-" and "_".
bool is_category_name(std::string_view name);

}  // namespace tolm::content
