// The central directory of a ZIP file read from its bytes, apart from libzip: libzip neither
// tells where an entry's data lies (so entries that share their data go unseen, one kernel of
// deflate data inflating under many names) nor keeps a NUL in a name (it becomes a space). The
// ZIP extraction reads both here before libzip reads any entry. Used by the ZIP reader only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolm::storage {

// libzip's text for an archive whose headers contradict each other, in the form the extraction
// gives for an unreadable archive.
inline constexpr const char* kInconsistentZip = "invalid Zip archive: Zip archive inconsistent";

// One entry of the central directory as stored.
struct ZipRecord {
  std::string name;         // the name's bytes, NULs included
  std::uint64_t start = 0;  // the offset of the entry's local header
  std::uint64_t end = 0;    // just past its compressed data
};

// Fills `out` with the bytes of the archive from `offset` on; false when the archive is shorter
// or cannot be read.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<char> out)>;

// The records of an archive of `size` bytes in central-directory order (ZIP64 sizes and offsets
// included). Fails with kInconsistentZip when there is no end record, a record or a local header
// is cut short or lacks its signature, or a range lies beyond the archive. Pure but for `read`.
Result<std::vector<ZipRecord>> read_zip_directory(const ReadAt& read, std::uint64_t size);

// kInconsistentZip when the byte ranges of two records overlap.
Status refuse_overlapping_entries(std::vector<ZipRecord> records);

}  // namespace tolm::storage
