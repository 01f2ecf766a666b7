#include "accounts/skin_model.h"

#include "base/uuid.h"

namespace tolm::accounts {
namespace {

// java.util.UUID.hashCode: the two 64-bit halves folded together, then the two 32-bit halves
// of that; so it is the exclusive or of the UUID's four 32-bit words.
int32_t java_hash_code(const UuidBytes& bytes) {
  uint32_t hash = 0;
  for (int word = 0; word < 4; ++word) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes[word * 4 + i];
    hash ^= value;
  }
  return static_cast<int32_t>(hash);
}

bool default_skin_is_slim(const UuidBytes& bytes, std::uint64_t pack_format) {
  const int32_t hash = java_hash_code(bytes);
  if (pack_format < kEighteenDefaultSkinsFormat) return (hash & 1) != 0;
  const int32_t remainder = ((hash % 18) + 18) % 18;  // Math.floorMod
  return remainder < 9;
}

}  // namespace

std::string uuid_for_skin_model(std::string_view uuid, bool slim, std::uint64_t pack_format) {
  std::optional<UuidBytes> bytes = parse_uuid(uuid);
  if (!bytes) return std::string(uuid);
  // Byte 15 sets the lowest eight bits of the hash code, so the 255 candidates span 256
  // consecutive hash values: both models are always among them.
  if (default_skin_is_slim(*bytes, pack_format) != slim) {
    for (unsigned change = 1; change < 256; ++change) {
      UuidBytes candidate = *bytes;
      candidate[15] ^= static_cast<uint8_t>(change);
      if (default_skin_is_slim(candidate, pack_format) == slim) {
        *bytes = candidate;
        break;
      }
    }
  }
  return format_uuid(*bytes);
}

}  // namespace tolm::accounts
