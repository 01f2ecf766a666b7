#include "storage/tree_copy.h"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "base/uuid.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"
#include "storage/worker_pool.h"

namespace tolm::storage {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCopyVerificationFailed = "Copy verification failed.";

// The copy's checks and rename; the caller removes the temporary file when this fails.
Result<bool> copy_through(platform::FileSystem& files, const fs::path& source, const fs::path& temporary,
                          const fs::path& target, CopyDurability durability) {
  TOLM_TRY(files.copy_file(source, temporary));
  // Started before the digests are taken, so that the disk writes while they are.
  if (durability == CopyDurability::kWriteBackStarted) TOLM_TRY(files.start_write_back(temporary));
  TOLM_ASSIGN_OR_RETURN(const std::string original, hash_file(source, "sha256"));
  TOLM_ASSIGN_OR_RETURN(const std::string copy, hash_file(temporary, "sha256"));
  if (original != copy) return false;
  if (durability == CopyDurability::kFlushed) TOLM_TRY(files.sync_file(temporary));
  TOLM_TRY(files.rename(temporary, target));
  return true;
}

// True when `path` is `folder` or lies inside it, both resolved as far as they exist.
bool resolved_within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path inner = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const fs::path outer = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto i = inner.begin();
  for (const fs::path& part : outer) {
    if (part.empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

bool stands_as_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// The link at `source` made again at `destination`, with the same target text.
Status copy_link(platform::FileSystem& files, const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(source, ec);
  if (ec) return fail(walk_error_text(source, os_error_text(ec)));
  TOLM_TRY(files.create_link(target, destination));
  const fs::path made = fs::read_symlink(destination, ec);
  if (ec || made != target) return fail(kCopyVerificationFailed);
  return ok_status();
}

// One file of a tree copy: from, to.
using FileCopy = std::pair<fs::path, fs::path>;

Status copy_one(platform::FileSystem& files, const FileCopy& copy, const TreeCopyOptions& options) {
  const CopyDurability durability =
      options.batch != nullptr ? CopyDurability::kWriteBackStarted : CopyDurability::kCached;
  TOLM_ASSIGN_OR_RETURN(const bool verified, copy_file_verified(files, copy.first, copy.second, durability));
  if (!verified) return fail(kCopyVerificationFailed);
  if (options.batch != nullptr) options.batch->add(copy.second);
  return ok_status();
}

}  // namespace

Result<bool> copy_file_verified(platform::FileSystem& files, const fs::path& source, const fs::path& target,
                                CopyDurability durability) {
  TOLM_TRY(require_regular_file(source));
  TOLM_TRY(refuse_special_file(target));
  const fs::path temporary = temporary_path_for(target, new_uuid_v4());
  const Result<bool> copied = copy_through(files, source, temporary, target, durability);
  if (!copied.ok() || !*copied) (void)files.remove(temporary);
  return copied;
}

Status copy_tree_verified(platform::FileSystem& files, const LinkGuard& links, const fs::path& source,
                          const fs::path& target, const TreeCopyOptions& options) {
  const bool kept_link = options.links == LinkCopy::kRecreate && stands_as_link(source);
  TOLM_TRY(refuse_links(links, kept_link ? source.parent_path() : source));
  TOLM_TRY(refuse_links(links, target));
  if (!kept_link && resolved_within(target, source)) return fail(kCopyIntoItself);
  const bool parallel = options.workers > 1;
  std::vector<FileCopy> later;
  const TreeWalkOptions walk{
      .links = options.links == LinkCopy::kRecreate ? LinkRule::kVisit : LinkRule::kRefuse,
      .special_files = options.name_special_files ? SpecialFileRule::kVisit : SpecialFileRule::kRefuse};
  // The folders of the target this walk has checked and made: an entry in one needs only its own
  // name checked, as the way to it was just now.
  std::set<fs::path> made;
  const TreeVisitor visit = [&](const TreeEntry& entry) -> Status {
    const fs::path destination = entry.relative.empty() ? target : target / entry.relative;
    if (entry.kind == TreeEntryKind::kSpecial) return fail(entry.path.string() + ": " + kUnsupportedFileType);
    const bool in_made_folder = !entry.relative.empty() && made.contains(destination.parent_path());
    if (in_made_folder) {
      if (stands_as_link(destination)) return fail(kLinksRefused);
    } else {
      TOLM_TRY(refuse_links(links, destination));
    }
    // A file's way up is flushed with it; an entry of another kind names its folder itself.
    if (options.batch != nullptr && entry.kind != TreeEntryKind::kFile) options.batch->touch(destination.parent_path());
    if (entry.kind == TreeEntryKind::kFolder) {
      TOLM_TRY(files.create_folders(destination));
      made.insert(destination);
      return ok_status();
    }
    if (!in_made_folder) TOLM_TRY(files.create_folders(destination.parent_path()));
    if (entry.kind == TreeEntryKind::kLink) return copy_link(files, entry.path, destination);
    if (parallel) {
      later.emplace_back(entry.path, destination);
      return ok_status();
    }
    return copy_one(files, {entry.path, destination}, options);
  };
  TOLM_TRY(walk_tree(source, visit, walk));
  return run_jobs(later.size(), options.workers, [&](size_t i) { return copy_one(files, later[i], options); });
}

}  // namespace tolm::storage
