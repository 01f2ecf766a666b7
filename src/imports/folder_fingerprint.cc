// The fingerprint and the size of a folder's game data (import_review.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "imports/import_review.h"
#include "imports/pack_loader.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"

namespace tolm::imports {
namespace fs = std::filesystem;

namespace {

// Whether anything is at `path`, a link included (not followed).
bool item_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// `item`'s entry below the folder, '/' between components; the item itself for its root.
std::string relative_text(std::string_view item, const fs::path& relative) {
  return relative.empty() ? std::string(item) : (fs::path(item) / relative).generic_string();
}

// The walk of one game-data item: every file's line, its size added to `bytes`.
class FolderHasher {
 public:
  Status add_item(const fs::path& folder, std::string_view item) {
    const fs::path root = folder / item;
    if (!item_exists(root)) return ok_status();
    // Links are looked for from the source folder down: a linked home above it is the user's own.
    TOLM_TRY(storage::refuse_links(storage::LinkGuard(folder), root));
    return storage::walk_tree(root, [&](const storage::TreeEntry& entry) { return add_entry(item, entry); });
  }

  FolderFingerprint finish() {
    std::sort(lines_.begin(), lines_.end());
    std::string joined;
    for (const std::string& line : lines_) {
      if (!joined.empty()) joined += '\n';
      joined += line;
    }
    return FolderFingerprint{storage::hash_bytes(joined, storage::DigestKind::kSha256), bytes_, lines_.size()};
  }

 private:
  // The walk refuses links and special files, so every entry here is a folder or a file.
  Status add_entry(std::string_view item, const storage::TreeEntry& entry) {
    if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
    TOLM_ASSIGN_OR_RETURN(const std::uint64_t size, entry.length());
    if (bytes_ + size < bytes_) return fail(kImportSizeOverflow);
    bytes_ += size;
    // Judged before a byte is read, so a huge (or sparse) file costs nothing.
    if (bytes_ > kMaxFolderImportBytes || lines_.size() >= kMaxFolderImportFiles) return fail(kFolderImportTooLarge);
    TOLM_ASSIGN_OR_RETURN(const std::string digest, storage::hash_file(entry.path, "sha256"));
    lines_.push_back(relative_text(item, entry.relative) + ":" + std::to_string(size) + ":" + digest);
    return ok_status();
  }

  std::vector<std::string> lines_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

Result<FolderFingerprint> hash_import_folder(const fs::path& folder) {
  FolderHasher hasher;
  for (const std::string_view item : kGameDataItems) TOLM_TRY(hasher.add_item(folder, item));
  return hasher.finish();
}

std::uint64_t measure_game_data_folder(const fs::path& folder) {
  std::uint64_t total = 0;
  for (const std::string_view item : kGameDataItems) {
    // A failed walk keeps what it counted; the measure never fails.
    (void)storage::walk_tree(
        folder / item,
        [&total](const storage::TreeEntry& entry) -> Status {
          if (entry.kind != storage::TreeEntryKind::kFile) return ok_status();
          total = saturating_add(total, entry.length().value_or(0));
          return ok_status();
        },
        storage::TreeWalkOptions{.links = storage::LinkRule::kSkip, .special_files = storage::SpecialFileRule::kVisit});
  }
  return total;
}

bool has_modrinth_cdn_url(const nlohmann::json& downloads) {
  return downloads.is_array() && std::any_of(downloads.begin(), downloads.end(), [](const nlohmann::json& address) {
           return address.is_string() && is_modrinth_cdn_url(address.get_ref<const std::string&>());
         });
}

}  // namespace tolm::imports
