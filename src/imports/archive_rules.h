// Three rules over an archive's entry names or one path of a pack: whether the archive carries a
// Forge or NeoForge mod descriptor, which one folder wraps a resource or shader pack, and where a
// pack may place a file in a game folder. Pure: never fail, keep no state; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::imports {

// True when an entry is exactly "mcmod.info", "META-INF/mods.toml" or
// "META-INF/neoforge.mods.toml" (letter case as written; top level only).
bool find_forge_marker(const std::vector<std::string>& entries);

// The folder that wraps every entry (the first non-empty entry's text before its first slash),
// when it holds "shaders/" or exactly "pack.mcmeta" at its top; none when an entry lies outside
// it, the first non-empty entry has no folder, or it holds neither.
std::optional<std::string> find_pack_root_folder(const std::vector<std::string>& entries);

// True when a pack may write the file at `path` (backslashes read as slashes) inside a game
// folder: the path passes safe_relative_path; its extension (ASCII letter case ignored) is no
// program or script ("exe", "dll", "ps1", ...); its first component is none of the game's own
// installation, the launcher's receipts, "logs", a hidden name or a name beginning "tolm"; and
// its file name is no launcher's account or credential file.
bool is_allowed_pack_path(std::string_view path);

}  // namespace tolm::imports
