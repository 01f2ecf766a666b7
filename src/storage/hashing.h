// File digests: the lower-case hexadecimal SHA-1, SHA-256 or SHA-512 of a file's bytes, by
// which downloads, copies and imports prove that the bytes on disk are the expected ones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::storage {

// The digest an algorithm name selects, compared exactly: "sha256" and "sha512" pick those;
// every other text ("sha1", "", "SHA256" alike) picks SHA-1.
enum class DigestKind { kSha1, kSha256, kSha512 };
DigestKind digest_kind(std::string_view algorithm);

// The digest of the file's bytes as lower-case hex (40, 64 or 128 characters), read in blocks
// of 64 KiB, so memory use does not grow with the file. Other readers and writers are not
// locked out. Fails with the system's text when the file cannot be opened or read, and with
// "Unsupported file type." for anything but a regular file (links followed), so a FIFO never
// blocks the caller. Any thread may call it.
Result<std::string> hash_file(const std::filesystem::path& path, std::string_view algorithm);

// The digest of `bytes` as lower-case hex, as hash_file gives it for a file holding them.
std::string hash_bytes(std::string_view bytes, DigestKind kind);

}  // namespace tolm::storage
