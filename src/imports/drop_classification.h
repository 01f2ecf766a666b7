// What one item dropped on the window is, before anything is copied: another launcher's
// instance, a game folder, or an archive with its content kind, the library's games as drop
// targets (each with whether it can take the content), the suggested one, and for a Modrinth pack
// the new game it proposes. Reads only: writes nothing and keeps nothing. Any thread.
#pragma once

#include <compare>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/core.h"

namespace tolm::imports {

inline constexpr const char* kDropGone = "The dropped item no longer exists.";
inline constexpr const char* kDropNotSupported =
    "Drop a .jar mod, a .zip pack or world, a .mrpack, or a launcher folder.";

// The final component of `path` as text, invalid UTF-8 replaced; empty when it has none. The
// extension stays ("pack.zip").
std::string title_from_file_name(const std::filesystem::path& path);

// The order of two drop targets ({id, name, version, loader, compatible, reason}): a compatible
// one (member "compatible" the JSON true) before one that is not; between two alike, the selected
// game (member "id" the text `selected`) before another; all else equivalent.
std::weak_ordering cmp_drop_targets(const nlohmann::json& a, const nlohmann::json& b,
                                    const std::optional<std::string>& selected);

// Sorts by cmp_drop_targets, keeping the given order among equivalent targets.
void sort_drop_targets(std::vector<nlohmann::json>& targets, const std::optional<std::string>& selected);

// The first target when it is compatible; else none.
const nlohmann::json* first_compatible_target(const std::vector<nlohmann::json>& targets);

}  // namespace tolm::imports
