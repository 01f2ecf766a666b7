#include "network/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os_error.h"

namespace tolm::network {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const EVP_MD* digest_for(std::string_view algorithm) {
  if (algorithm == "sha256") return EVP_sha256();
  if (algorithm == "sha512") return EVP_sha512();
  return EVP_sha1();
}

}  // namespace

Result<std::string> file_digest(const std::filesystem::path& path, std::string_view algorithm) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return last_os_failure();
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), digest_for(algorithm), nullptr) != 1) {
    return fail("Could not start a digest.");
  }
  std::array<unsigned char, 65'536> block;
  for (;;) {
    const size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n > 0) EVP_DigestUpdate(context.get(), block.data(), n);
    if (n < block.size()) {
      if (std::ferror(file.get())) return last_os_failure();
      break;
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace tolm::network
