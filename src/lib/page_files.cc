#include "lib/page_files.h"

#include "lib/assets.h"

namespace tolm::lib {

std::optional<platform::desktop::PageFile> embedded_page_file(std::string_view path) {
  const Asset* asset = find_asset(path);
  if (asset == nullptr) return std::nullopt;
  std::optional<std::string> bytes = decompress_asset(*asset);
  if (!bytes) return std::nullopt;
  return platform::desktop::PageFile{asset->mime, std::move(*bytes)};
}

}  // namespace tolm::lib
