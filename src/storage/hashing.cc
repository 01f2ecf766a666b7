#include "storage/hashing.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/os_error.h"
#include "storage/file_handles.h"
#include "storage/file_type.h"

namespace tolm::storage {
namespace {

constexpr size_t kBlockSize = 65536;

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const EVP_MD* digest_of(DigestKind kind) {
  switch (kind) {
    case DigestKind::kSha256:
      return EVP_sha256();
    case DigestKind::kSha512:
      return EVP_sha512();
    case DigestKind::kSha1:
      break;
  }
  return EVP_sha1();
}

std::string hex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(size_t{size} * 2, '0');
  for (unsigned int i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

DigestKind digest_kind(std::string_view algorithm) {
  if (algorithm == "sha256") return DigestKind::kSha256;
  if (algorithm == "sha512") return DigestKind::kSha512;
  return DigestKind::kSha1;
}

Result<std::string> hash_file(const std::filesystem::path& path, std::string_view algorithm) {
  TOLM_TRY(require_regular_file(path));
  const StdioFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return last_os_failure();
  // Unbuffered: each block is read straight into our buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), digest_of(digest_kind(algorithm)), nullptr) != 1) {
    return os_failure(ENOMEM);
  }
  const auto block = std::make_unique<std::array<unsigned char, kBlockSize>>();
  for (;;) {
    const size_t count = std::fread(block->data(), 1, block->size(), file.get());
    if (count > 0) EVP_DigestUpdate(context.get(), block->data(), count);
    if (count < block->size()) {
      if (std::ferror(file.get())) return last_os_failure();
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  return hex(digest, size);
}

std::string hash_bytes(std::string_view bytes, DigestKind kind) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, digest_of(kind), nullptr);
  return hex(digest, size);
}

}  // namespace tolm::storage
