// Minisign signatures, checked with libsodium: the public key file, the signature file beside a
// signed file, and the check of a file on disk against both. A key file is an untrusted comment
// line and a key line, base64 of "Ed", the key id (8 bytes) and the Ed25519 key (32 bytes). A
// signature file is an untrusted comment line, a signature line (base64 of "ED", the key id and
// the Ed25519 signature of the file's BLAKE2b-512 digest), a trusted comment line and the global
// signature (base64 of the Ed25519 signature of the first signature followed by the trusted
// comment). The readers are pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::updates {

inline constexpr const char* kKeyUnreadable = "The update signing key is not readable.";
inline constexpr const char* kSignatureUnreadable = "The update's signature is not readable.";

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};
};

struct SignatureFile {
  // "ED": the signature covers the BLAKE2b-512 digest of the file. "Ed" (false) is the legacy
  // form over the file's bytes themselves, which is read but never accepted.
  bool prehashed = true;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// The key file's text (lines end with "\n" or "\r\n"). Fails with kKeyUnreadable.
Result<PublicKey> read_public_key(std::string_view file_text);

// `text` as strict base64 (the standard alphabet, padded, nothing around it); none otherwise.
std::optional<std::string> decode_base64(std::string_view text);

// The key as the build configuration holds it: the base64 form of the whole key file. Fails with
// kKeyUnreadable.
Result<PublicKey> read_configured_key(std::string_view base64_text);

// The signature file's text. Fails with kSignatureUnreadable.
Result<SignatureFile> read_signature(std::string_view file_text);

enum class SignatureCheck {
  kValid,
  kOtherKey,      // the signature names another key id
  kLegacy,        // the signature is of the legacy, not prehashed form
  kBadSignature,  // the signature or the global signature does not verify
};

// Checks the file at `path`, read as a stream, against `signature` and `key`: the key ids first,
// then the signature over the file's digest, then the global signature over the trusted comment.
// Fails with the system's text when the file cannot be read.
Result<SignatureCheck> check_file_signature(const PublicKey& key, const SignatureFile& signature,
                                            const std::filesystem::path& path);

// The value of the tab-separated field "<name>:<value>" of a trusted comment, the first one of
// that name; none when there is no such field.
std::optional<std::string_view> trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace tolm::updates
