// Hand-made PNG files for texture tests: any header, extra chunks where the test wants them, and
// image data that can be replaced, so refusals and re-encodes are tested on files of a few
// hundred bytes. Also a reader of the chunk list, to see what an encoder wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::testing {

inline constexpr std::uint8_t kPngGrey = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngPalette = 3;
inline constexpr std::uint8_t kPngGreyAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

// One chunk: its length, type, data and CRC-32.
std::string png_chunk(std::string_view type, std::string_view data);

struct PngImage {
  std::uint32_t width = 64;
  std::uint32_t height = 64;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = kPngRgba;
  std::vector<std::string> before_image{};  // whole chunks (png_chunk) between IHDR and IDAT
  std::vector<std::string> after_image{};   // whole chunks between IDAT and IEND
  std::optional<std::string> image_data{};  // the IDAT's data in place of the compressed rows
  std::string after_rows{};                 // compressed into the IDAT's stream after the rows
  bool interlaced = false;                  // Adam7; for 8- and 16-bit samples only
};

// The signature, IHDR, the chunks before the image, one IDAT, the chunks after it and IEND. The
// rows (filter type 0) hold a fixed pattern whose bytes are 0 or 1 for a palette image, so any
// palette of two entries or more fits; an interlaced image holds the same pixels.
std::string png_file(const PngImage& image);

struct PngChunkInfo {
  std::string type;
  std::size_t offset;  // of the chunk's length field
  std::size_t length;  // of its data
};

// The chunks of a PNG in file order; fails the test when the bytes are not a PNG.
std::vector<PngChunkInfo> png_chunks(std::string_view png);
std::vector<std::string> png_chunk_types(std::string_view png);

struct PngHeader {
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t bit_depth;
  std::uint8_t color_type;
  std::uint8_t interlace;
};

// The IHDR fields; fails the test when the bytes are not a PNG.
PngHeader png_header(std::string_view png);

}  // namespace tolm::testing
