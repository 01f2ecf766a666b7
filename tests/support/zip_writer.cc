/*
 * Builds a ZIP archive as one string in memory. zip_archive appends a local header and body for an
 * entry to the output while it gathers the matching central record in a second string, then adds
 * that string and the end record. Both headers take their sizes and CRC from the same values, so a
 * declared value appears alike in both. The put functions write integers low byte first, and
 * compress makes the bodies and the standalone deflate and gzip data.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace tolm::testing {
namespace {

// In a 32-bit size field this value sends the reader to the ZIP64 extra field, so a size equal to
// it needs ZIP64 too.
constexpr std::uint64_t kZip64Marker = 0xFFFFFFFF;

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

// window_bits picks the container: -15 gives raw deflate, 15 + 16 a gzip wrapper.
std::string compress(std::string_view data, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives room for the whole result, so one deflate call with Z_FINISH can end the
  // stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so that zlib's state is freed on failure too.
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

struct Sizes {
  std::uint64_t size;
  std::uint64_t compressed;
  bool zip64;
};

// The fixed part shared by a local and a central header, from "version needed" on.
void put_common(std::string& out, const ZipEntry& entry, const Sizes& sizes, std::uint32_t crc) {
  put16(out, sizes.zip64 ? 45 : 20);
  put16(out, 0x0800);  // names are UTF-8
  put16(out, entry.deflate ? 8 : 0);
  put16(out, 0);     // time
  put16(out, 0x21);  // date: 1980-01-01
  put32(out, crc);
  put32(out, static_cast<std::uint32_t>(sizes.zip64 ? kZip64Marker : sizes.compressed));
  put32(out, static_cast<std::uint32_t>(sizes.zip64 ? kZip64Marker : sizes.size));
  put16(out, static_cast<std::uint32_t>(entry.name.size()));
  // The extra field's length: 2 bytes of id, 2 of length and 16 of data, as put_zip64_extra writes
  // them.
  put16(out, sizes.zip64 ? 20 : 0);
}

void put_zip64_extra(std::string& out, const Sizes& sizes) {
  if (!sizes.zip64) return;
  put16(out, 0x0001);
  put16(out, 16);
  put64(out, sizes.size);
  put64(out, sizes.compressed);
}

}  // namespace

std::string deflate_raw(std::string_view data) { return compress(data, -15); }
std::string gzip_bytes(std::string_view data) { return compress(data, 15 + 16); }

std::string zip_archive(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  std::vector<std::uint32_t> offsets;
  for (const ZipEntry& entry : entries) {
    const std::string body = (entry.deflate ? deflate_raw(entry.data) : entry.data) + entry.tail;
    // The CRC covers the extracted content, without the tail.
    const std::uint32_t crc = entry.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
    Sizes sizes{entry.declared_size.value_or(entry.data.size()), entry.declared_compressed.value_or(body.size()),
                false};
    // Declared sizes count here: a few bytes declared as 5 GiB get ZIP64 fields.
    sizes.zip64 = sizes.size >= kZip64Marker || sizes.compressed >= kZip64Marker;
    // Naming this entry or a later one makes at() throw. The reused offset is stored as well, so a
    // third entry may point at an alias.
    const auto offset = entry.data_of ? offsets.at(*entry.data_of) : static_cast<std::uint32_t>(out.size());
    offsets.push_back(offset);

    if (!entry.data_of) {
      put32(out, 0x04034b50);
      put_common(out, entry, sizes, crc);
      out += entry.name;
      put_zip64_extra(out, sizes);
      out += body;
    }

    put32(central, 0x02014b50);
    put16(central, (std::uint32_t{entry.host} << 8) | 63);
    put_common(central, entry, sizes, crc);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // A symbolic link's mode 0120777 is 0xA1FF and becomes 0xA1FF0000.
    put32(central, entry.unix_mode << 16);
    put32(central, offset);
    central += entry.name;
    put_zip64_extra(central, sizes);
  }
  // Taken before the directory is appended, when the output ends where it will begin.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  write_file(path, zip_archive(entries));
}

}  // namespace tolm::testing
