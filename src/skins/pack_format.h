// The resource-pack format a game reads, which decides the form of the skin pack's
// pack.mcmeta and which default skins the game chooses from: the format the client archive
// states, else the one the version identifier implies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tolm::skins {

// The format of a version identifier by its prefix ("1.21.4" 46, "1.20.1" 15, "1.21.10" 69,
// "26.1" 84); 1 for older releases, snapshots, other identifiers and the empty text. Pure.
std::uint64_t pack_format_for_version(std::string_view version);

// The format of a game of `version`: `resource_major` of `pack_version` in version.json of
// data_dir/cache/versions/<version>/client.jar when the archive states one as a non-negative
// integer, else pack_format_for_version. The version enters the path only when it is one safe
// path component as it stands; an entry over 1 MiB is not read; no failure reaches the caller.
// 1 for the empty version. Reads files; any thread.
std::uint64_t skin_pack_format(const std::filesystem::path& data_dir, std::string_view version);

}  // namespace tolm::skins
