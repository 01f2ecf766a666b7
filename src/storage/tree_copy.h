// Verified copies: files and folder trees copied with the system's file copy and then proved by
// comparing the SHA-256 digests of both sides.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"

namespace tolm::storage {

// Whether a copied file is flushed to the disk before it takes the target's name, has its
// write-back started for a flush batch to finish later, or is left to the cache.
enum class CopyDurability { kCached, kFlushed, kWriteBackStarted };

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

// What a tree copy does with a link it meets in the source.
enum class LinkCopy {
  kRefuse,  // ends the copy with "Links and junctions are not permitted here."
  // makes a link with the same target text at the same place under the target, proved by reading
  // it back: never followed, resolved or entered, whether its target exists or not
  kRecreate,
};

// Files a copy of a whole game's content (a backup, a restore, a duplicate) copies at once: the
// digests of both sides are most of a copy's work, and a few threads keep the disk busy while
// they are taken.
inline constexpr size_t kCopyWorkers = 8;

struct TreeCopyOptions {
  // For every link in the source, the source itself included.
  LinkCopy links = LinkCopy::kRefuse;
  // Whether a special file's refusal names it: "<path>: Unsupported file type.".
  bool name_special_files = false;
  // Each copied file is added here at its place under the target, its write-back started, for
  // the caller to flush; null: the copies are left to the cache.
  FlushBatch* batch = nullptr;
  // How many files are copied at once (0 counts as 1). Above 1 the whole source is walked first,
  // its folders and links made in walk order, so that a refusal comes before any file is copied.
  size_t workers = 1;
};

// Copies the tree at `source` into `target` (created as needed) through `files`, every file proved by its
// SHA-256. Source, target and every destination are checked by refuse_links with `links` (for a
// source that is itself a link kept by LinkCopy::kRecreate, the folder holding it); the source is
// walked with walk_tree, so under LinkCopy::kRefuse a link inside it ends the copy with "Links and
// junctions are not permitted here." and a special file with "Unsupported file type."; a digest
// mismatch gives "Copy verification failed.", a failed folder creation or copy the system's text.
// A target that is the source or lies inside it (their resolved forms compared) is refused with
// kCopyIntoItself before anything is copied, as the walk would meet its own copies. Files already
// in the target are replaced where the source has the same relative path and kept otherwise;
// nothing is undone on a failure and the source is never changed. Reports no progress and is not
// cancelled; any thread.
Status copy_tree_verified(platform::FileSystem& files, const LinkGuard& links, const std::filesystem::path& source,
                          const std::filesystem::path& target, const TreeCopyOptions& options = {});

}  // namespace tolm::storage
