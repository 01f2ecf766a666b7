// The texture check and re-encode on hand-made PNG files: what passes and in which form, and
// the exact message of each refusal.
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "skins/skins.h"
#include "support/png_writer.h"

namespace tolm::skins {
namespace {
// The messages are spelled out as plain text, so a change of wording in the check shows up as a
// failing case here. The tables below pair bytes built by png_file with one of these texts, or
// with the properties the re-encoded file must have.
constexpr const char* kTextureTooLarge = "Texture exceeds the 1 MB limit.";
constexpr const char* kInvalidPng = "Choose a valid PNG image.";
constexpr const char* kBadSkinShape = "Skins must be a static 64 × 64 or 64 × 32 PNG.";
constexpr const char* kBadCapeShape = "Capes must be a static 64 × 32 PNG.";
constexpr const char* kCorruptPng = "This PNG is corrupt or incomplete.";
using testing::kPngGrey;
using testing::kPngPalette;
using testing::kPngRgb;
using testing::kPngRgba;
using testing::png_chunk;
using testing::png_file;
using testing::PngImage;

// The image as 8-bit RGBA pixels, through libpng's own simplified reader.
std::string rgba_pixels(const std::string& png) {
  // The simplified API has a fixed order: the version must be set before the header is read, and
  // the format must be chosen before PNG_IMAGE_SIZE, which works out the buffer size from width,
  // height and format. A row stride of 0 means tightly packed rows.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
  image.format = PNG_FORMAT_RGBA;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
  return pixels;
}

// Two palette entries, the first fully transparent (alpha 0) and the second half transparent
// (0x80). The explicit lengths matter: the tRNS data starts with a NUL, which would otherwise end
// the string at once.
std::string palette_with_transparency() {
  return png_file({.bit_depth = 8,
                   .color_type = kPngPalette,
                   .before_image = {png_chunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)),
                                    png_chunk("tRNS", std::string("\x00\x80", 2))}});
}

// A 64 × 64 RGBA skin padded by a text chunk to exactly `size` bytes.
std::string skin_of_size(size_t size) {
  // The padding is what remains after the plain file, the 12 bytes a chunk adds (length, type and
  // CRC, 4 each) and the 8 bytes of keyword with its NUL. The size asked for must be at least base
  // + 20, because the unsigned subtraction would wrap around below that.
  const size_t base = png_file({}).size();
  const std::string keyword("Comment\0", 8);
  const std::string png =
      png_file({.before_image = {png_chunk("tEXt", keyword + std::string(size - base - 12 - 8, 'x'))}});
  EXPECT_EQ(png.size(), size);
  return png;
}

std::string with_cut_image_data() {
  const std::string png = png_file({});
  for (const testing::PngChunkInfo& chunk : testing::png_chunks(png)) {
    // The 8 steps over the chunk's length and type fields, so the file ends halfway through the
    // compressed data. The header stays intact, which is why the expected refusal is the corrupt
    // message and not the invalid one.
    if (chunk.type == "IDAT") return png.substr(0, chunk.offset + 8 + chunk.length / 2);
  }
  ADD_FAILURE() << "no IDAT";
  return png;
}

// Announces 2 frames and 0 plays, which means endless looping. No frame chunks come with it, so
// the tests that use it expect a refusal on the announcement alone, although the still image is
// complete.
const std::string kAnimationControl = png_chunk("acTL", std::string("\0\0\0\2\0\0\0\0", 8));

TEST(TextureCheck, RefusesWhatIsNoStillTextureWithItsOwnMessage) {
  // The cases also fix which refusal wins. The last one is nothing but zeros, so it is no PNG
  // either, yet it must get the size message: size is judged before content.
  const struct {
    const char* label;
    std::string bytes;
    bool cape;
    const char* expected;
  } cases[] = {
      {"64 × 64 cape", png_file({}), true, kBadCapeShape},
      {"64 × 32 cape of the wrong width", png_file({.width = 32, .height = 32}), true, kBadCapeShape},
      {"128 × 128 skin", png_file({.width = 128, .height = 128}), false, kBadSkinShape},
      {"64 × 48 skin", png_file({.height = 48}), false, kBadSkinShape},
      {"63 × 64 skin", png_file({.width = 63}), false, kBadSkinShape},
      {"animated 64 × 64 skin", png_file({.before_image = {kAnimationControl}}), false, kBadSkinShape},
      {"animated 64 × 32 cape", png_file({.height = 32, .before_image = {kAnimationControl}}), true, kBadCapeShape},
      {"cut image data", with_cut_image_data(), false, kCorruptPng},
      {"image data that is not zlib", png_file({.image_data = std::string(200, '\x55')}), false, kCorruptPng},
      {"JPEG named .png", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20), false, kInvalidPng},
      {"nothing", "", false, kInvalidPng},
      {"signature only", std::string("\x89PNG\r\n\x1a\n", 8), false, kInvalidPng},
      {"header with a wrong checksum",
       [] {
         std::string png = png_file({});
         // Byte 29 is the first byte of the IHDR checksum: 8 of signature, 4 of length, 4 of type
         // and 13 of header data come before it.
         png[29] ^= 1;
         return png;
       }(),
       false, kInvalidPng},
      {"one byte over 1 MB", skin_of_size(1'048'577), false, kTextureTooLarge},
      {"one byte over 1 MB as a cape", std::string(1'048'577, '\0'), true, kTextureTooLarge},
  };
  for (const auto& c : cases) {
    // The error is read only after a refusal; "(ok)" takes its place when a bad file is accepted,
    // so the failure still prints a readable difference.
    const Result<std::string> checked = validate_texture_png(c.bytes, c.cape);
    EXPECT_EQ(checked.ok() ? "(ok)" : checked.error(), c.expected) << c.label;
  }
}

TEST(TextureCheck, WritesAPlain8BitPngOfTheSameSizeAndPixels) {
  const struct {
    const char* label;
    std::string bytes;
    bool cape;
    uint32_t height;
    uint8_t color_type;
    bool same_pixels;  // compared as RGBA when the input has 8-bit samples
  } cases[] = {
      {"64 × 32 skin stays 64 × 32", png_file({.height = 32}), false, 32, kPngRgba, true},
      {"64 × 64 skin", png_file({}), false, 64, kPngRgba, true},
      {"64 × 32 cape", png_file({.height = 32}), true, 32, kPngRgba, true},
      {"palette with transparency becomes RGBA", palette_with_transparency(), false, 64, kPngRgba, true},
      {"palette without transparency becomes RGB",
       png_file({.color_type = kPngPalette, .before_image = {png_chunk("PLTE", std::string(6, '\x7F'))}}), false, 64,
       kPngRgb, true},
      {"16-bit RGBA becomes 8-bit", png_file({.bit_depth = 16}), false, 64, kPngRgba, false},
      {"2-bit grey becomes 8-bit", png_file({.bit_depth = 2, .color_type = kPngGrey}), false, 64, kPngGrey, true},
      {"exactly 1 MB", skin_of_size(1'048'576), false, 64, kPngRgba, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<std::string> checked = validate_texture_png(c.bytes, c.cape);
    // A failed ASSERT leaves the whole test, not just this case, because the lines below
    // dereference the result.
    ASSERT_TRUE(checked.ok()) << checked.error();
    const testing::PngHeader header = testing::png_header(*checked);
    EXPECT_EQ(header.width, 64u);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.bit_depth, 8);
    EXPECT_EQ(header.color_type, c.color_type);
    EXPECT_EQ(header.interlace, 0);
    // Only the 16-bit case skips this, as two ways of reducing samples to 8 bits need not give the
    // same values.
    if (c.same_pixels) {
      EXPECT_EQ(rgba_pixels(*checked), rgba_pixels(c.bytes));
    }
    // Its own output passes the check unchanged in form.
    const Result<std::string> again = validate_texture_png(*checked, c.cape);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(rgba_pixels(*again), rgba_pixels(*checked));
  }
}

// Bytes that do not compress, so they reach the file as they are.
std::string noise(size_t size) {
  std::string bytes(size, '\0');
  // A xorshift generator with a fixed start, so each run builds the same file. The start must not
  // be zero, since the shifts and XORs would then yield zeros forever.
  uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

// The length of 8 keeps the NUL that separates keyword from text. The running number makes the
// chunks differ; chunk 0 takes 12 + 8 + 1 = 21 bytes in the file.
std::vector<std::string> text_chunks(size_t count) {
  std::vector<std::string> chunks;
  for (size_t i = 0; i < count; ++i)
    chunks.push_back(png_chunk("tEXt", std::string("Comment\0", 8) + std::to_string(i)));
  return chunks;
}

// The image data's length in the file.
size_t image_data_bytes(const std::string& png) {
  // A PNG may split its image data over several IDAT chunks, so the lengths are added up.
  size_t total = 0;
  for (const testing::PngChunkInfo& chunk : testing::png_chunks(png)) {
    if (chunk.type == "IDAT") total += chunk.length;
  }
  return total;
}

// A file made to keep the decoder busy is refused before it is decoded, whatever its image.
TEST(TextureCheck, RefusesMoreChunksImageDataOrTailThanASkinNeeds) {
  // As a crafted skin comes: text chunks by the thousand and a stream that goes on far past the
  // image, a megabyte in all.
  std::string crafted = png_file({.before_image = text_chunks(20'000), .after_rows = std::string(10'000'000, '\0')});
  // Guards the unsigned subtraction in the next step. Filling up to exactly kMaxTextureBytes keeps
  // the file within the size limit, so it has to be refused for its content.
  ASSERT_LT(crafted.size(), kMaxTextureBytes);
  crafted += std::string(kMaxTextureBytes - crafted.size(), '\0');
  const std::string past_image_data = png_file({.after_rows = noise(kMaxImageDataBytes)});
  // Makes sure the test file really is over the limit; if the noise had shrunk, the case would
  // prove nothing.
  ASSERT_GT(image_data_bytes(past_image_data), kMaxImageDataBytes);
  std::vector<std::string> split = text_chunks(kMaxAncillaryChunks + 1);
  // The tail must be copied before the resize drops it. With 40 chunks before the image and
  // kMaxAncillaryChunks - 39 after it, the total is one over the limit, so the check has to count
  // across the image data.
  const std::vector<std::string> after(split.begin() + 40, split.end());
  split.resize(40);

  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"the crafted megabyte", crafted},
      {"one ancillary chunk too many", png_file({.before_image = text_chunks(kMaxAncillaryChunks + 1)})},
      {"one too many, some after the image", png_file({.before_image = split, .after_image = after})},
      {"image data past its limit", past_image_data},
      {"one byte too many after the end", png_file({}) + std::string(kMaxTrailingBytes + 1, '\0')},
  };
  for (const auto& c : cases) {
    // The default image is 64 × 64, which is a wrong shape for a cape. Expecting the invalid
    // message in both rounds shows that these limits are judged before the shape.
    for (const bool cape : {false, true}) {
      const Result<std::string> checked = validate_texture_png(c.bytes, cape);
      EXPECT_EQ(checked.ok() ? "(ok)" : checked.error(), kInvalidPng) << c.label << (cape ? " as a cape" : "");
    }
  }
}

// Up to the limits a file passes, and the image comes out whole although the decoder stops at
// its last row, even when compressed data goes on after it.
TEST(TextureCheck, DecodesUpToTheLimitsAndStopsAtTheLastRow) {
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"every ancillary chunk allowed", png_file({.before_image = text_chunks(kMaxAncillaryChunks)})},
      {"the longest tail allowed", png_file({}) + std::string(kMaxTrailingBytes, '\0')},
      {"compressed data after the rows", png_file({.after_rows = noise(40'000)})},
      {"a long stream of zeros after the rows", png_file({.after_rows = std::string(20'000'000, '\0')})},
      {"interlaced", png_file({.interlaced = true})},
      {"interlaced with data after the rows", png_file({.after_rows = noise(20'000), .interlaced = true})},
      {"interlaced 16-bit", png_file({.bit_depth = 16, .interlaced = true})},
  };
  // The cases vary the packaging around the default picture, so one plain decode serves as
  // reference for them, the 8-bit interlaced ones included: their passes must be merged back into
  // the same pixels.
  const std::string plain = rgba_pixels(png_file({}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<std::string> checked = validate_texture_png(c.bytes, false);
    ASSERT_TRUE(checked.ok()) << checked.error();
    EXPECT_EQ(testing::png_header(*checked).interlace, 0);
    // The 16-bit case is held only to being accepted and written without interlacing.
    if (testing::png_header(c.bytes).bit_depth == 8) {
      EXPECT_EQ(rgba_pixels(*checked), plain);
    }
  }
}

TEST(TextureCheck, DropsEveryAncillaryChunk) {
  // Chunks stand on both sides of the image data, so copying through either part would be noticed.
  const std::string input = png_file({
      .before_image = {png_chunk("gAMA", std::string("\0\0\xB1\x8F", 4)),
                       png_chunk("tEXt", std::string("Author\0me", 9)),
                       png_chunk("pHYs", std::string("\0\0\x0B\x13\0\0\x0B\x13\1", 9))},
      .after_image = {png_chunk("tIME", std::string("\x07\xE9\1\2\3\4\5", 7)),
                      png_chunk("tEXt", std::string("Title\0x", 7))},
  });
  const Result<std::string> checked = validate_texture_png(input, false);
  ASSERT_TRUE(checked.ok()) << checked.error();
  std::vector<std::string> types = testing::png_chunk_types(*checked);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  // More than one IDAT is allowed, as the encoder may split its output.
  for (const std::string& type : types) EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;
}

}  // namespace
}  // namespace tolm::skins
