#include "storage/tree_copy.h"

#include <system_error>

#include "base/uuid.h"
#include "storage/atomic_file.h"
#include "storage/file_type.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"

namespace tolm::storage {
namespace fs = std::filesystem;

namespace {

// The copy's checks and rename; the caller removes the temporary file when this fails.
Result<bool> copy_through(platform::FileSystem& files, const fs::path& source, const fs::path& temporary,
                          const fs::path& target, CopyDurability durability) {
  TOLM_TRY(files.copy_file(source, temporary));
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
                          const fs::path& target) {
  TOLM_TRY(refuse_links(links, source));
  TOLM_TRY(refuse_links(links, target));
  if (resolved_within(target, source)) return fail(kCopyIntoItself);
  return walk_tree(source, [&files, &links, &target](const TreeEntry& entry) -> Status {
    const fs::path destination = entry.relative.empty() ? target : target / entry.relative;
    TOLM_TRY(refuse_links(links, destination));
    if (entry.kind == TreeEntryKind::folder) return files.create_folders(destination);
    TOLM_TRY(files.create_folders(destination.parent_path()));
    TOLM_ASSIGN_OR_RETURN(const bool verified, copy_file_verified(files, entry.path, destination));
    if (!verified) return fail("Copy verification failed.");
    return ok_status();
  });
}

}  // namespace tolm::storage
