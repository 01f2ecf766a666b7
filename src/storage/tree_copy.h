// Verified copies: files and folder trees copied with the system's file copy and then proved by
// comparing the SHA-256 digests of both sides.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/path_safety.h"

namespace tolm::storage {

// Whether a copied file is flushed to the disk before it takes the target's name.
enum class CopyDurability { kCached, kFlushed };

// Copies the regular file `source` through `files` to a temporary file beside `target` (named as
// an atomic write's), digests both with SHA-256 and, when they agree, renames the copy over
// `target`: an existing file there is replaced, never written through, so a file hard-linked
// elsewhere keeps its content. The target's folder must exist. Answers whether the digests agree,
// so each caller words a mismatch its own way; on a mismatch or a failure the temporary file is
// removed and `target` is untouched. Fails with the system's text when the copy, a read or the
// rename fails, and with "Unsupported file type." when either side is a special file.
Result<bool> copy_file_verified(platform::FileSystem& files, const std::filesystem::path& source,
                                const std::filesystem::path& target,
                                CopyDurability durability = CopyDurability::kCached);

inline constexpr const char* kCopyIntoItself = "A folder cannot be copied into itself.";

// Copies the tree at `source` into `target` (created as needed) through `files`, every file proved by its
// SHA-256. Source, target and every destination are checked by refuse_links with `links`; the source is walked
// with walk_tree, so a link inside it ends the copy with "Links and junctions are not permitted
// here." and a special file with "Unsupported file type."; a digest mismatch gives "Copy
// verification failed.", a failed folder creation or copy the system's text. A target that is the
// source or lies inside it (their resolved forms compared) is refused with kCopyIntoItself before
// anything is copied, as the walk would meet its own copies. Files already in
// the target are replaced where the source has the same relative path and kept otherwise;
// nothing is undone on a failure and the source is never changed. Reports no progress and is not
// cancelled; any thread.
Status copy_tree_verified(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& source,
                          const std::filesystem::path& target);

}  // namespace tolm::storage
