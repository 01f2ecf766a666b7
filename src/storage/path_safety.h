// Path safety: no path that passes through a symbolic link is used, and every relative path
// that comes from outside (an archive entry, a metadata file, the page, a folder name) is made
// into a safe relative path before it is joined to one of the program's folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::storage {

inline constexpr const char* kLinksRefused = "Links and junctions are not permitted here.";

// Where refuse_links looks for links: for a path at or below `root` (the data directory), the
// root and every component from it down; for any other path only the named item, so that a
// linked folder above the data directory or above an outside source (a symlinked home) is
// accepted. Core holds the program's guard; a caller that checks an outside source and what lies
// below it makes a guard rooted there. A small value: copy it freely, use it from any thread.
class LinkGuard {
 public:
  explicit LinkGuard(const std::filesystem::path& root) : root_(root.lexically_normal()) {}
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Fails with kLinksRefused when the path is a symbolic link or passes through one, looked for as
// `links` says. Components that do not exist (yet) are no reason to refuse. The path is checked
// as given: ".." is not resolved on paper, so "root/link/../x" is refused at "root/link". Any
// thread.
Status refuse_links(const LinkGuard& links, const std::filesystem::path& path);

// refuse_links, whose failure names the link it found: "<link>: " + kLinksRefused. For the
// folders in a game's folder that players link on purpose (a shared saves or mods), where the
// plain text would not say which folder an op could not write into.
Status refuse_links_naming(const LinkGuard& links, const std::filesystem::path& path);

// Turns an outside relative path text into a safe relative path (components joined with '/'):
//   "Unsafe file path."          empty, rooted, or containing ':' or NUL;
//   "Unsafe archive path."       a component ".", "..", ending in space or dot, or with a
//                                control character or one of < > " | ? *;
//   "Reserved Windows filename." a component whose stem is CON, PRN, AUX, NUL, COM0-9, LPT0-9.
// Backslashes count as separators; empty components are skipped.
Result<std::filesystem::path> safe_relative_path(std::string_view text);

}  // namespace tolm::storage
