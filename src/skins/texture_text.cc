#include "skins/texture_text.h"

#include <sodium.h>

#include <vector>

#include "skins/texture_png.h"

namespace tolm::skins {

std::string png_data_url(std::string_view png) {
  std::string encoded(sodium_base64_ENCODED_LEN(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.pop_back();  // the terminating NUL
  return std::string(kPngDataUrlPrefix) + encoded;
}

std::optional<std::string> decode_base64(std::string_view base64) {
  std::string bytes(base64.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // Without an end pointer the decoder fails unless the whole text is Base64; without an
  // ignore list no white space is allowed. It also refuses missing padding and stray bits.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), base64.data(), base64.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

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
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) return fail(kCouldNotReadTexture);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > kMaxTextureBytes) return fail(kTextureTooLarge);
  return bytes;
}

}  // namespace tolm::skins
