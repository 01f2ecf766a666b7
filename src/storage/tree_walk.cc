/*
 * Walks a tree without recursion, on a stack that holds one open directory listing for each folder
 * on the way down. Each entry passes the cancel check, then classify, which applies the link and
 * special file rules, then the visitor; a folder's listing is pushed only after its visitor has
 * succeeded. The root takes the same path before the loop starts.
 */
#include "storage/tree_walk.h"

#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "storage/file_type.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

// Only the message is reworded; the rest of what os_failure filled in is kept.
Failure walk_failure(const fs::path& path, const std::error_code& ec) {
  Failure failure = os_failure(ec);
  failure.message = walk_error_text(path, failure.message);
  return failure;
}

// The entry's kind, or whether to leave it out (`skip`), or the walk's failure.
Status classify(fs::file_type type, const TreeWalkOptions& options, TreeEntryKind& kind, bool& skip) {
  skip = false;
  switch (type) {
    case fs::file_type::regular:
      kind = TreeEntryKind::kFile;
      return ok_status();
    case fs::file_type::directory:
      kind = TreeEntryKind::kFolder;
      return ok_status();
    case fs::file_type::symlink:
      if (options.links == LinkRule::kRefuse) return fail(kLinksRefused);
      if (options.links == LinkRule::kVisit) {
        kind = TreeEntryKind::kLink;
        return ok_status();
      }
      skip = true;
      return ok_status();
    // None of these tells what the entry is, so they fail even under SpecialFileRule::kVisit.
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::unknown:
      return fail(kUnsupportedFileType);
    default:
      if (options.special_files == SpecialFileRule::kRefuse) return fail(kUnsupportedFileType);
      kind = TreeEntryKind::kSpecial;
      return ok_status();
  }
}

class Walker {
 public:
  Walker(const TreeVisitor& visit, const TreeWalkOptions& options) : visit_(visit), options_(options) {}

  Status run(const fs::path& root) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(root, ec);
    if (ec) return walk_failure(root, ec);
    TOLM_ASSIGN_OR_RETURN(const bool descend, visit(TreeEntry{root, {}, {}}, status.type()));
    if (!descend) return ok_status();
    TOLM_TRY(open(root, {}));
    while (!stack_.empty()) {
      Level& level = stack_.back();
      // This folder is finished, and the walk goes on with its parent's next entry. With a folder
      // a holding x, and a file b beside it, the order is root, a, a/x, b.
      if (level.it == fs::directory_iterator()) {
        stack_.pop_back();
        continue;
      }
      const fs::directory_entry& item = *level.it;
      // Takes the entry's own status, so a link shows up as a link and not as its target.
      const fs::file_type type = item.symlink_status(ec).type();
      if (ec) return walk_failure(item.path(), ec);
      // A copy, because `item` belongs to the iterator and is no longer valid once that moves on.
      TreeEntry entry{item.path(), level.relative / item.path().filename(), {}};
      TOLM_ASSIGN_OR_RETURN(const bool enter, visit(entry, type));
      // Must come before open: its push_back may move the stack's levels and leave `level`
      // dangling.
      level.it.increment(ec);
      if (ec) return walk_failure(entry.path.parent_path(), ec);
      if (enter) TOLM_TRY(open(entry.path, entry.relative));
    }
    return ok_status();
  }

 private:
  struct Level {
    fs::directory_iterator it;
    fs::path relative;
  };

  // Visits one entry; true when it is a folder whose content comes next.
  Result<bool> visit(TreeEntry entry, fs::file_type type) {
    // Comes before classify, so entries that are then skipped or refused also ask.
    if (options_.check_cancelled) TOLM_TRY(options_.check_cancelled());
    bool skip = false;
    TOLM_TRY(classify(type, options_, entry.kind, skip));
    if (skip) return false;
    TOLM_TRY(visit_(entry));
    return entry.kind == TreeEntryKind::kFolder;
  }

  Status open(const fs::path& folder, const fs::path& relative) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return walk_failure(folder, ec);
    stack_.push_back(Level{std::move(it), relative});
    return ok_status();
  }

  // Both are borrowed from the caller of walk_tree, so a Walker must not outlive that call.
  const TreeVisitor& visit_;
  const TreeWalkOptions& options_;
  std::vector<Level> stack_;
};

}  // namespace

Result<std::uint64_t> TreeEntry::length() const {
  // Answered without touching the disk, as file_size would follow a link to its target.
  if (kind == TreeEntryKind::kSpecial || kind == TreeEntryKind::kLink) return std::uint64_t{0};
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return walk_failure(path, ec);
  return std::uint64_t{size};
}

Status walk_tree(const fs::path& root, const TreeVisitor& visit, const TreeWalkOptions& options) {
  return Walker(visit, options).run(root);
}

}  // namespace tolm::storage
