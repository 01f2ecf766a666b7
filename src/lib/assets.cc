#include "lib/assets.h"

#include <brotli/decode.h>

namespace tolm::lib {

const Asset* find_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset& asset : embedded_assets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::optional<std::string> decompress_asset(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  size_t size = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.raw_size) return std::nullopt;
  return out;
}

}  // namespace tolm::lib
