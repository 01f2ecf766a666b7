// Path safety: no path that passes through a symbolic link is used, and every relative path
// that comes from outside (an archive entry, a metadata file, the page, a folder name) is made
// into a safe relative path before it is joined to one of the program's folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolm::storage {

inline constexpr const char* kLinksRefused = "Links and junctions are not permitted here.";

// The folder below which refuse_links checks every component. Start-up sets it to the data
// directory once it is resolved (tests set their temporary one). It may be read from any thread.
void set_link_check_root(const std::filesystem::path& root);
std::optional<std::filesystem::path> link_check_root();

// Fails with kLinksRefused when the path is a symbolic link or passes through one. For a path
// inside the link-check root, the root and every component below it are examined; for any other
// path the named item itself; with no root set, every ancestor up to "/". Components that do
// not exist (yet) are no reason to refuse. ".." is not resolved.
Status refuse_links(const std::filesystem::path& path);

// Turns an outside relative path text into a safe relative path (components joined with '/'):
//   "Unsafe file path."          empty, rooted, or containing ':' or NUL;
//   "Unsafe archive path."       a component ".", "..", ending in space or dot, or with a
//                                control character or one of < > " | ? *;
//   "Reserved Windows filename." a component whose stem is CON, PRN, AUX, NUL, COM0-9, LPT0-9.
// Backslashes count as separators; empty components are skipped.
Result<std::filesystem::path> safe_relative_path(std::string_view text);

}  // namespace tolm::storage
