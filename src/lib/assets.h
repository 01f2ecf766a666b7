// The page, built into the program: each file of the built page with its URL path, MIME type
// and brotli-compressed bytes. The table is generated at build time from dist/.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolm::lib {

struct Asset {
  const char* path;  // "/index.html", "/assets/index-1a2b.js"
  const char* mime;
  const unsigned char* data;  // brotli stream
  size_t size;                // bytes of the brotli stream
  size_t raw_size;            // bytes once decompressed
};

std::span<const Asset> embedded_assets();

// The asset served for a URL path; "/" serves "/index.html".
const Asset* find_asset(std::string_view path);

// The decompressed bytes of an asset, or nothing when its stream is damaged.
std::optional<std::string> decompress_asset(const Asset& asset);

}  // namespace tolm::lib
