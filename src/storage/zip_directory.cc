/*
 * Reads a ZIP archive's own tables to learn which bytes each entry occupies. read_zip_directory
 * finds the end record, loads the central directory it points to, and follows each record to its
 * local header to work out where the data ends; refuse_overlapping_entries then takes those
 * extents and fails if two share bytes. Offsets and lengths taken from the archive are checked
 * against its size before they are used, and structural faults and failed reads give the same
 * kInconsistentZip failure.
 */
#include "storage/zip_directory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tolm::storage {
namespace {

// Written as the numbers that u32 returns: 0x06054b50 stands in the archive as the bytes 50 4b 05
// 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// The sizes are those of the fixed parts; names, extra fields and comments come on top.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;
constexpr std::uint16_t kMarker16 = 0xFFFF;

// Goes from the last byte to the first: 50 4b 05 06 starts with 06 and ends as 0x06054b50. The
// cast keeps bytes from 0x80 up from turning negative. Nothing is checked here, so callers must
// make sure that at + width lies within `bytes`.
std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(little_endian(bytes, at, 2));
}
std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little_endian(bytes, at, 4));
}
std::uint64_t u64(std::string_view bytes, std::size_t at) { return little_endian(bytes, at, 8); }

Failure inconsistent() { return fail(kInconsistentZip); }

// `length` bytes from `offset`, which must lie inside the archive.
Result<std::string> read_bytes(const ReadAt& read, std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  // Subtracts instead of adding offset and length, whose sum could wrap. With size 100 and offset
  // 90, a length of 20 exceeds the 10 bytes left and is refused.
  if (offset > size || length > size - offset) return inconsistent();
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (!read(offset, bytes)) return inconsistent();
  return bytes;
}

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The end record is the last signature whose comment fits in the archive.
Result<Directory> read_end(const ReadAt& read, std::uint64_t size) {
  if (size < kEndSize) return inconsistent();
  // The comment's length is a 16-bit field, so the end record starts within the last 22 + 65535 =
  // 65557 bytes.
  const std::uint64_t tail_length = std::min<std::uint64_t>(size, kEndSize + 0xFFFF);
  const std::uint64_t tail_start = size - tail_length;
  TOLM_ASSIGN_OR_RETURN(const std::string tail, read_bytes(read, size, tail_start, tail_length));
  // Searches backwards from the last place where a whole end record fits. In a tail of 100 bytes
  // that is 78, which matches a record without a comment; one with a 10-byte comment is found at
  // 68.
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (u32(tail, at) != kEndSignature || at + kEndSize + u16(tail, at + 20) > tail.size()) continue;
    // The record stores the size (at 12) before the offset (at 16), while Directory takes the
    // offset first.
    Directory directory{u16(tail, at + 10), u32(tail, at + 16), u32(tail, at + 12)};
    if (directory.entries != kMarker16 && directory.offset != kMarker32 && directory.size != kMarker32) {
      return directory;
    }
    // ZIP64: the locator just before the end record names the ZIP64 end record.
    const std::uint64_t end_at = tail_start + at;
    if (end_at < kLocatorSize) return inconsistent();
    TOLM_ASSIGN_OR_RETURN(const std::string locator, read_bytes(read, size, end_at - kLocatorSize, kLocatorSize));
    if (u32(locator, 0) != kZip64LocatorSignature) return inconsistent();
    TOLM_ASSIGN_OR_RETURN(const std::string end64, read_bytes(read, size, u64(locator, 8), kZip64EndSize));
    if (u32(end64, 0) != kZip64EndSignature) return inconsistent();
    return Directory{u64(end64, 32), u64(end64, 48), u64(end64, 40)};
  }
  return inconsistent();
}

struct Sizes {
  std::uint64_t compressed;
  std::uint64_t offset;
};

// The ZIP64 extra field holds, in this order, each of the uncompressed size, the compressed size
// and the offset whose 32-bit field is the marker.
Result<Sizes> zip64_sizes(std::string_view extra, bool size_marked, Sizes sizes, bool compressed_marked,
                          bool offset_marked) {
  // Walks the extra blocks, each a 2-byte id and a 2-byte length followed by its content. If the
  // uncompressed size and the offset are marked, the ZIP64 block's first 8 bytes are stepped over
  // and the next 8 become the offset. A field that is not marked has no place in the block, so
  // reading it anyway would shift those after it.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = u16(extra, at);
    const std::size_t length = u16(extra, at + 2);
    if (at + 4 + length > extra.size()) break;
    if (id == kZip64Extra) {
      const std::string_view field = extra.substr(at + 4, length);
      std::size_t read = 0;
      const auto next = [&]() -> std::optional<std::uint64_t> {
        if (read + 8 > field.size()) return std::nullopt;
        read += 8;
        return u64(field, read - 8);
      };
      if (size_marked && !next()) return inconsistent();
      if (compressed_marked) {
        const std::optional<std::uint64_t> value = next();
        if (!value) return inconsistent();
        sizes.compressed = *value;
      }
      if (offset_marked) {
        const std::optional<std::uint64_t> value = next();
        if (!value) return inconsistent();
        sizes.offset = *value;
      }
      return sizes;
    }
    at += 4 + length;
  }
  // No ZIP64 block was found, so a marked value has no real number behind it. Unmarked values are
  // returned as they came.
  if (compressed_marked || offset_marked) return inconsistent();
  return sizes;
}

}  // namespace

Result<std::vector<ZipRecord>> read_zip_directory(const ReadAt& read, std::uint64_t size) {
  TOLM_ASSIGN_OR_RETURN(const Directory directory, read_end(read, size));
  // Every record takes at least its fixed part: a count beyond that is not believed.
  if (directory.entries > directory.size / kCentralSize) return inconsistent();
  TOLM_ASSIGN_OR_RETURN(const std::string central, read_bytes(read, size, directory.offset, directory.size));
  std::vector<ZipRecord> records;
  records.reserve(static_cast<std::size_t>(directory.entries));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < directory.entries; ++i) {
    if (at + kCentralSize > central.size() || u32(central, at) != kCentralSignature) return inconsistent();
    const std::size_t name_length = u16(central, at + 28);
    const std::size_t extra_length = u16(central, at + 30);
    const std::size_t comment_length = u16(central, at + 32);
    // The three lengths are 16-bit values, so this sum stays small beyond `at`; it must still end
    // within the directory before the name and extra field are cut out.
    const std::size_t next = at + kCentralSize + name_length + extra_length + comment_length;
    if (next > central.size()) return inconsistent();
    const std::uint32_t compressed = u32(central, at + 20);
    const std::uint32_t offset = u32(central, at + 42);
    TOLM_ASSIGN_OR_RETURN(const Sizes sizes,
                          zip64_sizes(std::string_view(central).substr(at + kCentralSize + name_length, extra_length),
                                      u32(central, at + 24) == kMarker32, Sizes{compressed, offset},
                                      compressed == kMarker32, offset == kMarker32));
    TOLM_ASSIGN_OR_RETURN(const std::string local, read_bytes(read, size, sizes.offset, kLocalSize));
    if (u32(local, 0) != kLocalSignature) return inconsistent();
    // Uses the local header's own name and extra lengths, which may differ from the central
    // record's. An entry at 1000 with an 8-byte name and 20 extra bytes has its data at 1000 + 30
    // + 8 + 20 = 1058; with 500 compressed bytes it ends at 1558.
    const std::uint64_t data_start = sizes.offset + kLocalSize + u16(local, 26) + u16(local, 28);
    if (data_start > size || sizes.compressed > size - data_start) return inconsistent();
    records.push_back(
        ZipRecord{central.substr(at + kCentralSize, name_length), sizes.offset, data_start + sizes.compressed});
    at = next;
  }
  return records;
}

Status refuse_overlapping_entries(std::vector<ZipRecord> records) {
  // Once sorted by start, comparing neighbours is enough: if each entry ends by the start of the
  // next, no two further apart can meet. An entry ending at 50 may be followed by one starting at
  // 50, but not at 40. The records are taken by value, so the caller's order is kept.
  std::sort(records.begin(), records.end(), [](const ZipRecord& a, const ZipRecord& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].start < records[i - 1].end) return inconsistent();
  }
  return ok_status();
}

}  // namespace tolm::storage
