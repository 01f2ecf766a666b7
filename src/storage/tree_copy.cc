#include "storage/tree_copy.h"

#include <system_error>

#include "platform/os_error.h"
#include "storage/file_type.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

Status create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec));
  return ok_status();
}

}  // namespace

Result<bool> copy_file_verified(const fs::path& source, const fs::path& target) {
  TOLM_TRY(require_regular_file(source));
  TOLM_TRY(refuse_special_file(target));
  std::error_code ec;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(os_error_text(ec));
  TOLM_ASSIGN_OR_RETURN(const std::string original, hash_file(source, "sha256"));
  TOLM_ASSIGN_OR_RETURN(const std::string copy, hash_file(target, "sha256"));
  return original == copy;
}

Status copy_tree_verified(const LinkGuard& links, const fs::path& source, const fs::path& target) {
  TOLM_TRY(refuse_links(links, source));
  TOLM_TRY(refuse_links(links, target));
  return walk_tree(source, [&links, &target](const TreeEntry& entry) -> Status {
    const fs::path destination = entry.relative.empty() ? target : target / entry.relative;
    TOLM_TRY(refuse_links(links, destination));
    if (entry.kind == TreeEntryKind::folder) return create_folders(destination);
    TOLM_TRY(create_folders(destination.parent_path()));
    TOLM_ASSIGN_OR_RETURN(const bool verified, copy_file_verified(entry.path, destination));
    if (!verified) return fail("Copy verification failed.");
    return ok_status();
  });
}

}  // namespace tolm::storage
