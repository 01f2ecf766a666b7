#include "base/saturating.h"
#include "maintenance/maintenance.h"
#include "maintenance/tree_rules.h"
#include "storage/tree_walk.h"

namespace tolm::maintenance {
namespace fs = std::filesystem;
namespace {

constexpr const char* kMeasuredFolders[] = {"games", "cache", "backups", "reports", "trash"};

Result<uint64_t> folder_bytes(const fs::path& folder) {
  if (!metadata_readable(folder)) return uint64_t{0};
  uint64_t total = 0;
  // Links are skipped, the folder itself included: nothing reached through one is counted. A
  // special file (a FIFO) counts its length like any entry that is no folder.
  TOLM_TRY(storage::walk_tree(
      folder,
      [&total](const storage::TreeEntry& entry) -> Status {
        if (entry.kind == storage::TreeEntryKind::kFolder) return ok_status();
        TOLM_ASSIGN_OR_RETURN(const uint64_t length, entry.length());
        total = saturating_add(total, length);
        return ok_status();
      },
      storage::TreeWalkOptions{.links = storage::LinkRule::kSkip, .special_files = storage::SpecialFileRule::kVisit}));
  return total;
}

}  // namespace

Result<nlohmann::json> storage_usage(const fs::path& data_dir) {
  nlohmann::json usage = nlohmann::json::object();
  for (const char* name : kMeasuredFolders) {
    TOLM_ASSIGN_OR_RETURN(const uint64_t bytes, folder_bytes(data_dir / name));
    usage[name] = bytes;
  }
  return usage;
}

}  // namespace tolm::maintenance
