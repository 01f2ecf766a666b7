// Minisign keys and signatures made by the tests with libsodium, in the files' own formats, and
// ways to spoil them one part at a time.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolm::updates::testing {

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

inline std::string as_text(const unsigned char* bytes, size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

struct SigningKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};

  // A new key pair whose id is `id_seed` repeated.
  static SigningKey make(unsigned char id_seed) {
    if (sodium_init() < 0) std::abort();
    SigningKey key;
    key.id.fill(id_seed);
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
  }

  // The key line's base64: "Ed", the id, the key.
  std::string key_line() const {
    return base64("Ed" + as_text(id.data(), id.size()) + as_text(public_key.data(), public_key.size()));
  }
  // The public key file as minisign writes it.
  std::string key_file() const { return "untrusted comment: minisign public key test\n" + key_line() + "\n"; }
  // The form of the build configuration's `updates.publicKey`.
  std::string configured() const { return base64(key_file()); }
};

// How a signature file is made; each member spoils one part of it.
struct SignatureParts {
  std::string trusted_comment = "timestamp:1765929600\tfile:tolm\tversion:1.9.1";
  bool prehashed = true;
  bool flip_signature = false;            // a bit of the file signature
  bool flip_global = false;               // a bit of the global signature
  std::string edited_comment{};           // written in place of the signed comment when not empty
  const SigningKey* signed_as = nullptr;  // names this key's id, though signed with the other
};

// The default parts with `change` made to them.
template <class Change>
SignatureParts parts_with(Change change) {
  SignatureParts parts;
  change(parts);
  return parts;
}

inline std::string sign(const SigningKey& key, std::string_view file, const SignatureParts& parts = {}) {
  std::string message(file);
  if (parts.prehashed) {
    std::array<unsigned char, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       nullptr, 0);
    message = as_text(digest.data(), digest.size());
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key.data());
  const std::string comment_signed = as_text(signature.data(), signature.size()) + parts.trusted_comment;
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(comment_signed.data()),
                       comment_signed.size(), key.secret_key.data());
  if (parts.flip_signature) signature[5] ^= 1;
  if (parts.flip_global) global[7] ^= 1;
  const auto& named_id = parts.signed_as != nullptr ? parts.signed_as->id : key.id;
  const std::string signature_line =
      base64(std::string(parts.prehashed ? "ED" : "Ed") + as_text(named_id.data(), named_id.size()) +
             as_text(signature.data(), signature.size()));
  const std::string comment = parts.edited_comment.empty() ? parts.trusted_comment : parts.edited_comment;
  return "untrusted comment: signature from tests\n" + signature_line + "\ntrusted comment: " + comment + "\n" +
         base64(as_text(global.data(), global.size())) + "\n";
}

}  // namespace tolm::updates::testing
