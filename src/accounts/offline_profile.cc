#include "accounts/offline_profile.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/uuid.h"

namespace tolm::accounts {
namespace {

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char ascii_fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

UuidBytes md5(std::string_view bytes) {
  UuidBytes digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when the library cannot allocate or lacks MD5: a broken installation.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size()) {
    std::fputs("MD5 digest unavailable\n", stderr);
    std::abort();
  }
  return digest;
}

}  // namespace

Status check_offline_name(std::string_view name) {
  bool fits = name.size() >= 3 && name.size() <= 16;
  for (const char c : name) fits = fits && is_name_byte(c);
  if (!fits) return fail("Use 3\u201316 letters, numbers or underscores.");
  return ok_status();
}

bool same_profile_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_fold(a[i]) != ascii_fold(b[i])) return false;
  }
  return true;
}

std::string offline_uuid(std::string_view name) {
  UuidBytes bytes = md5("OfflinePlayer:" + std::string(name));
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x30);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  return format_uuid(bytes);
}

}  // namespace tolm::accounts
