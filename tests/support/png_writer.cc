#include "support/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace tolm::testing {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

int channels(std::uint8_t color_type) {
  switch (color_type) {
    case kPngRgb:
      return 3;
    case kPngGreyAlpha:
      return 2;
    case kPngRgba:
      return 4;
    default:
      return 1;
  }
}

std::string zlib_compress(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// Row y of the pattern without its filter byte.
std::string pattern_row(const PngImage& image, std::uint32_t y) {
  const std::size_t row_bytes = (std::size_t{image.width} * channels(image.color_type) * image.bit_depth + 7) / 8;
  std::string row;
  for (std::size_t x = 0; x < row_bytes; ++x) {
    const std::size_t value = image.color_type == kPngPalette ? (x + y) & 1 : (x * 7 + y * 13) & 0xFF;
    row.push_back(static_cast<char>(value));
  }
  return row;
}

// The seven passes of Adam7 over the pattern's pixels, each row with its filter byte.
std::string interlaced_rows(const PngImage& image) {
  constexpr std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};  // x, y
  constexpr std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  const std::size_t pixel_bytes = static_cast<std::size_t>(channels(image.color_type)) * image.bit_depth / 8;
  std::string rows;
  for (int pass = 0; pass < 7; ++pass) {
    if (kStart[pass][0] >= image.width) continue;
    for (std::uint32_t y = kStart[pass][1]; y < image.height; y += kStep[pass][1]) {
      const std::string full = pattern_row(image, y);
      rows.push_back('\0');  // filter type: none
      for (std::uint32_t x = kStart[pass][0]; x < image.width; x += kStep[pass][0]) {
        rows.append(full, x * pixel_bytes, pixel_bytes);
      }
    }
  }
  return rows;
}

std::string image_rows(const PngImage& image) {
  if (image.interlaced) return interlaced_rows(image);
  std::string rows;
  for (std::uint32_t y = 0; y < image.height; ++y) rows += '\0' + pattern_row(image, y);  // filter type: none
  return rows;
}

}  // namespace

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  put_u32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.append(type);
  chunk.append(data);
  const uLong crc =
      crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  put_u32(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

std::string png_file(const PngImage& image) {
  std::string header;
  put_u32(header, image.width);
  put_u32(header, image.height);
  header += {static_cast<char>(image.bit_depth), static_cast<char>(image.color_type), 0, 0,
             static_cast<char>(image.interlaced ? 1 : 0)};
  std::string png(kSignature);
  png += png_chunk("IHDR", header);
  for (const std::string& chunk : image.before_image) png += chunk;
  png += png_chunk("IDAT", image.image_data ? *image.image_data : zlib_compress(image_rows(image) + image.after_rows));
  for (const std::string& chunk : image.after_image) png += chunk;
  png += png_chunk("IEND", "");
  return png;
}

std::vector<PngChunkInfo> png_chunks(std::string_view png) {
  std::vector<PngChunkInfo> chunks;
  EXPECT_TRUE(png.starts_with(kSignature)) << "not a PNG";
  std::size_t at = kSignature.size();
  while (at + 12 <= png.size()) {
    const std::uint32_t length = get_u32(png, at);
    chunks.push_back({std::string(png.substr(at + 4, 4)), at, length});
    at += 12 + std::size_t{length};
  }
  EXPECT_EQ(at, png.size()) << "the last chunk is cut";
  return chunks;
}

std::vector<std::string> png_chunk_types(std::string_view png) {
  std::vector<std::string> types;
  for (const PngChunkInfo& chunk : png_chunks(png)) types.push_back(chunk.type);
  return types;
}

PngHeader png_header(std::string_view png) {
  EXPECT_TRUE(png.size() >= 33 && png.starts_with(kSignature) && png.substr(12, 4) == "IHDR") << "not a PNG";
  if (png.size() < 33) return {};
  return {get_u32(png, 16), get_u32(png, 20), static_cast<std::uint8_t>(png[24]), static_cast<std::uint8_t>(png[25]),
          static_cast<std::uint8_t>(png[28])};
}

}  // namespace tolm::testing
