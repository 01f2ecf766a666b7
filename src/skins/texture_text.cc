/*
 * Turns textures into text and back, and reads files under a size cap. Sizes and prefix are
 * checked before any Base64 is decoded, so oversized text costs no decoding.
 */
#include "skins/texture_text.h"

#include <vector>

#include "base/base64.h"
#include "skins/texture_png.h"

namespace tolm::skins {

std::string png_data_url(std::string_view png) { return std::string(kPngDataUrlPrefix) + encode_base64(png); }

Result<std::string> decode_png_data_url(std::string_view text) {
  if (text.size() > kMaxDataUrlBytes) return fail(kDataUrlTooLarge);
  if (!text.starts_with(kPngDataUrlPrefix)) return fail(kNotPngDataUrl);
  std::optional<std::string> bytes = decode_base64(text.substr(kPngDataUrlPrefix.size()));
  if (!bytes) return fail(kInvalidPngEncoding);
  return std::move(*bytes);
}

Result<std::string> read_skin_variant(const nlohmann::json& args) {
  const auto found = args.find("variant");
  if (found == args.end() || !found->is_string()) return fail(kChooseArms);
  const std::string& variant = found->get_ref<const std::string&>();
  if (variant != kClassic && variant != kSlim) return fail(kChooseArms);
  return variant;
}

Result<std::string> read_capped_file(std::ifstream file) {
  // One byte past the cap tells a file of exactly the cap from a larger one.
  std::string bytes(kMaxTextureBytes + 1, '\0');
  // A file shorter than the buffer sets the end and fail flags but not the bad flag, so only bad()
  // means an error here. The file must already be open: an unopened stream would come out as empty
  // bytes.
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) return fail(kCouldNotReadTexture);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > kMaxTextureBytes) return fail(kTextureTooLarge);
  return bytes;
}

}  // namespace tolm::skins
