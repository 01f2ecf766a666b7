#include "accounts/skin_model.h"

#include "platform/uuid.h"

namespace tolm::accounts {

std::string uuid_for_skin_model(std::string_view uuid, bool slim) {
  std::optional<UuidBytes> bytes = parse_uuid(uuid);
  if (!bytes) return std::string(uuid);
  // hashCode folds the four 32-bit words of the UUID together with exclusive or, so its lowest
  // bit is the exclusive or of the lowest bits of the last byte of each word.
  const bool odd = (((*bytes)[3] ^ (*bytes)[7] ^ (*bytes)[11] ^ (*bytes)[15]) & 1) != 0;
  if (odd != slim) (*bytes)[15] ^= 1;
  return format_uuid(*bytes);
}

}  // namespace tolm::accounts
