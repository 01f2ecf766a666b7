/*
 * Turns the text of Minisign key and signature files into fixed-size arrays and checks a file on
 * disk against them with libsodium. Both readers split the text into lines, decode the base64 ones
 * and cut the bytes at fixed offsets once the exact decoded length is confirmed. The check then
 * takes a key and a signature read earlier, hashes the file and verifies two signatures in turn,
 * so a field of the trusted comment proves nothing until the check has answered kValid.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/os_error.h"
#include "storage/file_type.h"

namespace tolm::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kBlockSize = 65536;

// libsodium picks its fastest code paths once; every entry point that verifies calls this first.
void ensure_sodium() {
  // A function-local static is initialised once even when several threads arrive together.
  static const int kReady = sodium_init();
  (void)kReady;
}

// The lines of a text, each without its "\n" or "\r\n"; an empty last line (the text ending in a
// line break) is left out.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\n\nb" gives "a", "" and "b": an
  // empty line in the middle counts, so it changes the line total the readers test.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies without a bounds check: the caller must already know that `bytes` holds at least `offset`
// + N bytes.
template <size_t N>
std::array<uint8_t, N> take(std::string_view bytes, size_t offset) {
  std::array<uint8_t, N> part{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, part.begin());
  return part;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The BLAKE2b-512 digest of the file, read in blocks.
Result<std::array<uint8_t, 64>> blake2b_of_file(const std::filesystem::path& path) {
  TOLM_TRY(storage::require_regular_file(path));
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return last_os_failure();
  // Reads already come in 64 KiB blocks, so stdio's own buffer is turned off; this has to precede
  // the first read.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  crypto_generichash_state state;
  // No key, and a 64-byte output that must match the length given to the final call.
  crypto_generichash_init(&state, nullptr, 0, 64);
  const auto block = std::make_unique<std::array<uint8_t, kBlockSize>>();
  for (;;) {
    const size_t count = std::fread(block->data(), 1, block->size(), file.get());
    if (count > 0) crypto_generichash_update(&state, block->data(), count);
    // A short block means the end or a read error, and only ferror tells them apart; without it a
    // failed read would yield the digest of a truncated file. A file of exactly 65536 bytes takes
    // a second read, which returns 0.
    if (count < block->size()) {
      if (std::ferror(file.get())) return last_os_failure();
      break;
    }
  }
  std::array<uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view file_text) {
  const std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return fail(kKeyUnreadable);
  const std::optional<std::string> bytes = decode_base64(lines[1]);
  // 42 is 2 bytes of "Ed", 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) return fail(kKeyUnreadable);
  return PublicKey{.id = take<8>(*bytes, 2), .key = take<32>(*bytes, 10)};
}

std::optional<std::string> decode_base64(std::string_view text) {
  // Room for three bytes per four characters plus a spare group: the 56 characters of a key line
  // get 45 bytes, of which 42 are used.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium succeeds even if it stops at a foreign character, so the end
  // is compared too: "AAAA\n" would otherwise pass as three bytes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

Result<PublicKey> read_configured_key(std::string_view base64_text) {
  const std::optional<std::string> file = decode_base64(base64_text);
  if (!file) return fail(kKeyUnreadable);
  return read_public_key(*file);
}

Result<SignatureFile> read_signature(std::string_view file_text) {
  const std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail(kSignatureUnreadable);
  }
  const std::optional<std::string> signature = decode_base64(lines[1]);
  const std::optional<std::string> global = decode_base64(lines[3]);
  // 74 is 2 + 8 + 64 bytes. The sizes are tested before any byte is indexed or taken.
  if (!signature || signature->size() != 74 || !global || global->size() != 64 || (*signature)[0] != 'E') {
    return fail(kSignatureUnreadable);
  }
  const char form = (*signature)[1];
  if (form != 'D' && form != 'd') return fail(kSignatureUnreadable);
  return SignatureFile{.prehashed = form == 'D',
                       .key_id = take<8>(*signature, 2),
                       .signature = take<64>(*signature, 10),
                       .trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size())),
                       .global_signature = take<64>(*global, 0)};
}

Result<SignatureCheck> check_file_signature(const PublicKey& key, const SignatureFile& signature,
                                            const std::filesystem::path& path) {
  ensure_sodium();
  // Both early answers come before the file is opened, so they are given even when it cannot be
  // read.
  if (signature.key_id != key.id) return SignatureCheck::kOtherKey;
  if (!signature.prehashed) return SignatureCheck::kLegacy;
  TOLM_ASSIGN_OR_RETURN(const auto digest, blake2b_of_file(path));
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0) {
    return SignatureCheck::kBadSignature;
  }
  // The signed message is the 64 raw signature bytes, then the comment without its prefix or line
  // break. This ties the comment to this one signature: a comment taken from another signature
  // file fails.
  std::vector<uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return SignatureCheck::kBadSignature;
  }
  return SignatureCheck::kValid;
}

std::optional<std::string_view> trusted_comment_field(std::string_view comment, std::string_view name) {
  while (true) {
    const size_t end = comment.find('\t');
    const std::string_view field = comment.substr(0, end);
    // The colon must follow the name directly, so "versions:2" does not match "version". In
    // "a:1\tversion:1.2.0" the first field is dropped and "1.2.0" returned, as a view into
    // `comment`.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      return field.substr(name.size() + 1);
    }
    if (end == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(end + 1);
  }
}

}  // namespace tolm::updates
