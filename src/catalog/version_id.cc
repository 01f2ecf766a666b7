#include "catalog/version_id.h"

#include "storage/path_safety.h"

namespace tolm::catalog {
namespace {

bool kept_as_is(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+';
}

}  // namespace

Result<std::string> version_path_segment(std::string_view game_version) {
  TOLM_TRY(storage::safe_relative_path(game_version));
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string segment;
  for (const char byte : game_version) {
    const auto c = static_cast<unsigned char>(byte);
    if (kept_as_is(c)) {
      segment += byte;
    } else {
      segment += '%';
      segment += kHex[c >> 4];
      segment += kHex[c & 0xF];
    }
  }
  return segment;
}

}  // namespace tolm::catalog
