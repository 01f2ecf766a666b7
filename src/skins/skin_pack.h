// The skin pack of a game: resourcepacks/TOLM_Skin in its folder, in which every default player
// skin of the game is the saved skin and, with the built-in cape worn, the cape and elytra
// textures are the built-in cape; switched on in the game's options.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tolm::skins {

// pack.mcmeta for pack format F: {"pack": {description "TOLM Custom Appearance", pack_format
// F}}, from F 15 on with supported_formats [1, 999], from F 65 on with min_format 1 and
// max_format 999 too; keys in byte order, two-space indent, no line break at the end. Pure.
std::string pack_mcmeta_text(std::uint64_t format);

// Builds the pack of the game in `game_folder`, of `version` (empty when the game is not
// known), from the saved skin's PNG: creates the pack's folders, writes pack.mcmeta for the
// game's format (skin_pack_format), pack.png and every default skin file, then, with `cape`,
// elytra.png and cape.png from the built-in cape; then enable_skin_pack. Each file is written
// whole in place; none is written through a link, into a folder reached through one, or into a
// FIFO or device. Best effort: a failed write is passed over and nothing is reported. Any
// thread; no lock, so two builds of one game each write every file whole, the later one last.
void install_skin_pack(platform::FileSystem& files, const std::filesystem::path& data_dir,
                       const std::filesystem::path& game_folder, std::string_view version, std::string_view skin_png,
                       bool cape);

}  // namespace tolm::skins
