#include "storage/tree_copy.h"

#include "storage/file_type.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"

namespace tolm::storage {
namespace fs = std::filesystem;

Result<bool> copy_file_verified(platform::FileSystem& files, const fs::path& source, const fs::path& target) {
  TOLM_TRY(require_regular_file(source));
  TOLM_TRY(refuse_special_file(target));
  TOLM_TRY(files.copy_file(source, target));
  TOLM_ASSIGN_OR_RETURN(const std::string original, hash_file(source, "sha256"));
  TOLM_ASSIGN_OR_RETURN(const std::string copy, hash_file(target, "sha256"));
  return original == copy;
}

Status copy_tree_verified(platform::FileSystem& files, const LinkGuard& links, const fs::path& source,
                          const fs::path& target) {
  TOLM_TRY(refuse_links(links, source));
  TOLM_TRY(refuse_links(links, target));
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
