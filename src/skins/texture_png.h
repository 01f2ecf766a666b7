// The one check every skin or cape texture passes before the program stores, uploads or shows
// it: a still PNG of a texture's size, decoded and written anew as a plain 8-bit PNG without
// ancillary chunks, so nothing of the input but its pixels travels on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::skins {

inline constexpr std::size_t kMaxTextureBytes = 1'048'576;
// What the decoder may allocate for any one chunk or for the image it decodes.
inline constexpr std::size_t kDecoderMemoryLimit = 2'097'152;

// More than any real skin or cape holds, so that a file built to make the decoder work (text
// chunks by the thousand, compressed data far past what the image needs, a long tail after the
// end) is refused before it is decoded: ancillary chunks (gAMA, pHYs, text and the like); bytes
// of image data, twice a 64 × 64 image of 16-bit RGBA samples stored without compression; bytes
// after the IEND chunk.
inline constexpr std::size_t kMaxAncillaryChunks = 64;
inline constexpr std::size_t kMaxImageDataBytes = 65'536;
inline constexpr std::size_t kMaxTrailingBytes = 4'096;

inline constexpr const char* kTextureTooLarge = "Texture exceeds the 1 MB limit.";
inline constexpr const char* kInvalidPng = "Choose a valid PNG image.";
inline constexpr const char* kBadSkinShape = "Skins must be a static 64 × 64 or 64 × 32 PNG.";
inline constexpr const char* kBadCapeShape = "Capes must be a static 64 × 32 PNG.";
inline constexpr const char* kCorruptPng = "This PNG is corrupt or incomplete.";
inline constexpr const char* kCouldNotPrepareTexture = "Could not prepare texture.";

// The bytes of a new PNG holding the image of `bytes`: a skin (64 wide, 64 or 32 high) or, with
// `cape`, a cape (64 × 32). Palette, low-bit grey and transparency-chunk images come out as
// 8-bit grey, grey-alpha, RGB or RGBA; 16-bit samples as 8-bit; never interlaced; no text,
// gamma, colour profile, physical size or time chunk. Decoding ends with the last row: what
// follows is never read, and no ancillary chunk is inflated. Fails, in the order checked, with
// kTextureTooLarge (more than kMaxTextureBytes), kInvalidPng (more ancillary chunks, image data
// or bytes after the end than the limits above allow, chunks before the image data that do not
// read, or one that needs more than kDecoderMemoryLimit), kBadSkinShape / kBadCapeShape (a
// size that does not fit, or an animation control chunk), kCorruptPng (the image data is cut
// or does not decompress) or kCouldNotPrepareTexture. Writes nothing to stderr. Pure; any
// thread.
Result<std::string> validate_texture_png(std::string_view bytes, bool cape);

}  // namespace tolm::skins
