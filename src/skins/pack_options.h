// The skin pack's entry in a game's options.txt: the game reads `resourcePacks:` as the list of
// packs switched on, `incompatibleResourcePacks:` as the packs the player confirmed despite a
// format mismatch. Each build switches the pack on again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tolm::skins {

inline constexpr const char* kSkinPackName = "TOLM_Skin";

// Games before 1.13 list a pack by its folder name alone; later ones with "file/" in front.
// Legacy: "1.N" or "1.N.x" with N at most 12 and any suffix after the numbers ("1.7.10",
// "1.12.2", "1.8-pre1"); an identifier of another shape when it begins with "1.8", "1.9",
// "1.10", "1.11" or "1.12". Pure.
bool is_legacy_pack_version(std::string_view version);

// The text of options.txt after the pack is switched on, every line ending in CR LF. Without a
// file (nothing): the one line resourcePacks:["vanilla","file/TOLM_Skin"], or
// resourcePacks:["TOLM_Skin"] for a legacy version. With one (valid UTF-8): each
// `resourcePacks:` line gets the pack's entry unless an element already names TOLM_Skin, each
// `incompatibleResourcePacks:` line loses every element that names it, both rewritten as compact
// JSON (a value that is not a JSON array of texts counts as empty), other lines as they were;
// without a `resourcePacks:` line the fresh line is added at the end. Pure.
std::string options_with_skin_pack(const std::optional<std::string_view>& options, std::string_view version);

// Switches the pack on in game_folder/options.txt: a new file when there is none, else the
// rewritten text through write_file_atomic, so a cut write never shortens the player's
// settings. A file that is a link, not a regular file, over 1 MiB or not UTF-8 is left as it
// is. Best effort: nothing is reported. Any thread; no lock.
void enable_skin_pack(platform::FileSystem& files, const std::filesystem::path& game_folder, std::string_view version);

}  // namespace tolm::skins
