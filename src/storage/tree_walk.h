// The one walk of a folder tree that every copy, measurement and clean-up of the program uses.
// It never follows a link, visits only regular files and folders, and reports its own failures
// as "IO error for operation on <path>: <system text>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/result.h"

namespace tolm::storage {

// `kSpecial`: a FIFO, socket, device or other special file, met only under SpecialFileRule::kVisit;
// `kLink`: a symbolic link, met only under LinkRule::kVisit.
enum class TreeEntryKind { kFolder, kFile, kSpecial, kLink };

struct TreeEntry {
  std::filesystem::path path;      // the root joined with `relative`
  std::filesystem::path relative;  // below the root; empty for the root itself
  TreeEntryKind kind = TreeEntryKind::kFile;

  // The file's length in bytes, read at the call; fails with the walk's message. A special file
  // holds no bytes of its own on the disk, and a link is not followed: 0.
  Result<std::uint64_t> length() const;
};

// What the walk does on meeting a symbolic link (the root itself included).
enum class LinkRule {
  // End the walk with "Links and junctions are not permitted here.": the outcome of refuse_links
  // on every entry, since each entry's folders were walked before it and are no links.
  kRefuse,
  kSkip,   // leave it out: neither visited nor entered
  kVisit,  // visit it as a TreeEntryKind::kLink entry, never entered, so the caller can name it
};

// What the walk does on meeting a special file (a FIFO, socket or device; never opened by the
// walk).
enum class SpecialFileRule {
  kRefuse,  // end the walk with "Unsupported file type."
  kVisit,   // visit it as a TreeEntryKind::kSpecial entry, for callers that only measure or remove
};

struct TreeWalkOptions {
  LinkRule links = LinkRule::kRefuse;
  SpecialFileRule special_files = SpecialFileRule::kRefuse;
  // Asked before each entry is visited; its failure ends the walk unchanged. Empty: never asked.
  std::function<Status()> check_cancelled{};
};

// Called once per entry, in walk order; its failure ends the walk unchanged. A caller that
// reports progress per file does so here.
using TreeVisitor = std::function<Status(const TreeEntry&)>;

// Walks `root` depth-first: the root first, every folder before its content, the entries of one
// folder in the order the system lists them. A root that is a regular file is visited alone.
// Fails with:
//   "IO error for operation on <path>: <text>"  the root's or an entry's status cannot be read
//                                               (a missing root included) or a folder cannot be
//                                               listed;
//   "Unsupported file type."                    a FIFO, socket, device or other special file,
//                                               under SpecialFileRule::kRefuse;
//   "Links and junctions are not permitted here." a link, under LinkRule::kRefuse;
//   or the visitor's or check's own failure.
// Nothing is undone: entries visited before a failure stay visited. Holds no lock; any thread.
Status walk_tree(const std::filesystem::path& root, const TreeVisitor& visit, const TreeWalkOptions& options = {});

}  // namespace tolm::storage
