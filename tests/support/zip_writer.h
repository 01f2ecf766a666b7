// Hand-made ZIP archives for extraction tests. The writer can lie in its headers (sizes, CRC-32,
// Unix mode, the host system that made the archive), so refusals that guard against huge or
// hostile archives are tested on files of a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::testing {

inline constexpr std::uint8_t kHostWindows = 0;  // "version made by": MS-DOS and Windows
inline constexpr std::uint8_t kHostUnix = 3;

struct ZipEntry {
  std::string name{};
  std::string data{};    // the content as extracted
  bool deflate = false;  // compressed with deflate, else stored
  // Bytes after the compressed data, counted in the compressed size (a deflate stream ignores them).
  std::string tail{};
  std::optional<std::uint64_t> declared_size{};        // in place of data.size() in both headers
  std::optional<std::uint64_t> declared_compressed{};  // in place of the real compressed size
  std::optional<std::uint32_t> crc{};                  // in place of the real CRC-32
  std::uint32_t unix_mode = 0;                         // the upper half of the external attributes
  std::uint8_t host = kHostUnix;
  // The central record points at the local header and data of this earlier entry, and nothing of
  // this entry's own is written before the central directory: two names for one stored body.
  std::optional<std::size_t> data_of{};
};

// The bytes of a ZIP archive holding the entries in this order (ZIP64 fields where a declared
// size needs them).
std::string zip_archive(const std::vector<ZipEntry>& entries);
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Raw deflate (no zlib header) and gzip, both at the best compression.
std::string deflate_raw(std::string_view data);
std::string gzip_bytes(std::string_view data);

}  // namespace tolm::testing
