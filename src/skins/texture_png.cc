#include "skins/texture_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tolm::skins {
namespace {

// libpng reports a failure by calling the error function and then jumping back to the last
// setjmp of the structure. This file is the only one that meets that: the error and warning
// functions below print nothing and jump at once, and no object with a destructor is created
// between a setjmp and the code that may jump back to it (every buffer belongs to the caller).

[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

struct Input {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
  // The image's height once the header is read; until then no row count can end the image.
  png_uint_32 height;
  // Set when libpng asked for more input after the last row: the rest of the compressed stream,
  // which it would only inflate to throw away. Read after the jump back, hence volatile.
  volatile bool image_complete;
};

constexpr std::size_t kImageDataPiece = 1024;

// After the last row libpng's row counter stands at the height (a plain image) or its pass
// counter past the last of the seven interlace passes.
bool every_row_read(png_structp png, png_uint_32 height) {
  return png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= height;
}

void read_input(png_structp png, png_bytep out, std::size_t length) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  if (every_row_read(png, input->height)) {
    input->image_complete = true;
    png_longjmp(png, 1);
  }
  if (length > input->size - input->offset) png_error(png, "cut");
  std::memcpy(out, input->data + input->offset, length);
  input->offset += length;
}

void append_output(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// The decoded frame: 8-bit samples of the decoder's output colour type, one row after another.
struct Frame {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int color_type = 0;
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
};

// What the chunk list holds, read from the chunks' lengths and types alone: no checksum is
// checked and nothing is inflated. A cut chunk ends the walk and leaves the verdict to the decoder.
struct ChunkCounts {
  std::size_t ancillary = 0;
  std::uint64_t image_data = 0;
  std::size_t trailing = 0;  // bytes after IEND
};

ChunkCounts count_chunks(std::string_view bytes) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  constexpr std::size_t kFraming = 12;  // length, type and checksum
  ChunkCounts counts;
  if (!bytes.starts_with(kSignature)) return counts;
  std::size_t at = kSignature.size();
  while (bytes.size() - at >= kFraming) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
    if (length > bytes.size() - at - kFraming) break;
    const std::string_view type = bytes.substr(at + 4, 4);
    at += kFraming + length;
    if (type == "IEND") {
      counts.trailing = bytes.size() - at;
      break;
    }
    if (type == "IDAT") {
      counts.image_data += length;
    } else if ((static_cast<unsigned char>(type[0]) & 0x20) != 0) {  // a lower-case first letter
      ++counts.ancillary;
    }
  }
  return counts;
}

bool within_limits(const ChunkCounts& counts) {
  return counts.ancillary <= kMaxAncillaryChunks && counts.image_data <= kMaxImageDataBytes &&
         counts.trailing <= kMaxTrailingBytes;
}

enum class Decode { kInvalid, kWrongShape, kCorrupt, kDecoded };

bool fits(png_uint_32 width, png_uint_32 height, bool cape) {
  if (width != 64) return false;
  return cape ? height == 32 : (height == 32 || height == 64);
}

// The animation control chunk is unknown to this libpng, so it is asked to keep it as an
// unknown chunk; its presence alone marks an animation.
bool declares_animation(png_structp png, png_infop info) {
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < count; ++i) {
    if (std::memcmp(chunks[i].name, "acTL", 4) == 0) return true;
  }
  return false;
}

void request_8bit_output(png_structp png, png_infop info) {
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_scale_16(png);
  png_set_interlace_handling(png);
}

Decode decode_frame(std::string_view bytes, bool cape, Frame& frame) {
  Input input{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, PNG_UINT_32_MAX, false};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return Decode::kInvalid;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Decode::kInvalid;
  }
  // What a jump back means: a failure while reading the chunks before the image data, or,
  // once the frame is being decoded, damaged image data; or, with every row read, the end.
  volatile Decode failure = Decode::kInvalid;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return input.image_complete ? Decode::kDecoded : failure;
  }
  static const png_byte kAnimationControl[] = "acTL";
  png_set_chunk_malloc_max(png, kDecoderMemoryLimit);
  // The ancillary chunks the new PNG drops are skipped unread (their text and profiles are never
  // inflated); only the animation control chunk is kept, to be seen.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kAnimationControl, 1);
  png_set_read_fn(png, &input, read_input);
  // Image data arrives in small pieces, so that little of what a stream holds after the last
  // row is inflated before the read that ends the decoding.
  png_set_compression_buffer_size(png, kImageDataPiece);
  png_read_info(png, info);

  frame.width = png_get_image_width(png, info);
  frame.height = png_get_image_height(png, info);
  if (!fits(frame.width, frame.height, cape) || declares_animation(png, info)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Decode::kWrongShape;
  }
  request_8bit_output(png, info);
  png_read_update_info(png, info);
  failure = Decode::kCorrupt;
  input.height = frame.height;
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  frame.color_type = png_get_color_type(png, info);
  frame.pixels.assign(row_bytes * frame.height, 0);
  frame.rows.resize(frame.height);
  for (png_uint_32 y = 0; y < frame.height; ++y) frame.rows[y] = frame.pixels.data() + y * row_bytes;
  png_read_image(png, frame.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return Decode::kDecoded;
}

// The frame as a PNG of its own: 8-bit samples, not interlaced, no ancillary chunk.
bool encode_frame(Frame& frame, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_output, flush_nothing);
  png_set_IHDR(png, info, frame.width, frame.height, 8, frame.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, frame.rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> validate_texture_png(std::string_view bytes, bool cape) {
  if (bytes.size() > kMaxTextureBytes) return fail(kTextureTooLarge);
  if (!within_limits(count_chunks(bytes))) return fail(kInvalidPng);
  Frame frame;
  switch (decode_frame(bytes, cape, frame)) {
    case Decode::kInvalid:
      return fail(kInvalidPng);
    case Decode::kWrongShape:
      return fail(cape ? kBadCapeShape : kBadSkinShape);
    case Decode::kCorrupt:
      return fail(kCorruptPng);
    case Decode::kDecoded:
      break;
  }
  std::string png;
  if (!encode_frame(frame, png)) return fail(kCouldNotPrepareTexture);
  return png;
}

}  // namespace tolm::skins
