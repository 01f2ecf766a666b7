// The forms in which textures travel as text and come in from files: the PNG data URL (the
// PNG's bytes in canonical standard Base64 behind a fixed prefix), the arm-model value, and the
// capped read of a texture or saved-look file.
#pragma once

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::skins {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
inline constexpr std::size_t kMaxDataUrlBytes = 2'097'152;

inline constexpr const char* kDataUrlTooLarge = "Texture exceeds the size limit.";
inline constexpr const char* kNotPngDataUrl = "Choose a PNG skin first.";
inline constexpr const char* kInvalidPngEncoding = "Invalid PNG encoding.";
inline constexpr const char* kChooseArms = "Choose Classic or Slim arms.";
inline constexpr const char* kCouldNotReadTexture = "Could not read the texture.";

inline constexpr const char* kClassic = "classic";
inline constexpr const char* kSlim = "slim";

// kPngDataUrlPrefix followed by the standard, padded Base64 of `png`. Pure.
std::string png_data_url(std::string_view png);

// The bytes behind a PNG data URL, not checked as an image. Fails with kDataUrlTooLarge for a
// text of more than kMaxDataUrlBytes (whatever it holds), kNotPngDataUrl without the exact
// prefix (letter case included), kInvalidPngEncoding when the rest is not canonical standard
// Base64: every padding character in place and no stray bits in the last character. Pure.
Result<std::string> decode_png_data_url(std::string_view text);

// The `variant` of an op's arguments: exactly kClassic or kSlim, else kChooseArms. Pure.
Result<std::string> read_skin_variant(const nlohmann::json& args);

// Reads the opened file to its end and closes it: at most kMaxTextureBytes bytes. Fails with
// kCouldNotReadTexture on a read error and kTextureTooLarge when more bytes follow. Blocks on
// the file; any thread.
Result<std::string> read_capped_file(std::ifstream file);

}  // namespace tolm::skins
