// Verified, resumable downloads: the one way a file from the network arrives on disk. The
// destination only ever holds a complete file whose size and digest were checked; the transfer
// lands in a part file beside it that a later attempt or call resumes with a range request.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "network/shared_client.h"
#include "platform/file_system.h"
#include "storage/flush_batch.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"

namespace tolm::network {

inline constexpr const char* kNoTrustedOrigin = "Download has no trusted origin or checksum.";
inline constexpr const char* kDownloadCancelled = "Cancelled. Verified files are kept for the next attempt.";
inline constexpr const char* kDownloadConnectionFailed = "Download connection failed.";
inline constexpr const char* kResumePointExpired =
    "The saved resume point expired. Retrying this file from the beginning.";
inline constexpr const char* kDownloadInterrupted = "Download interrupted; retry to resume.";
inline constexpr const char* kDownloadTooLarge = "Downloaded size exceeds metadata.";
inline constexpr const char* kVerificationFailed = "File verification failed. The corrupt download was discarded.";
inline constexpr uint64_t kLargestDownload = 4'294'967'296;  // 4 GiB

inline constexpr const char* kUnknownDigestKind = "Unknown checksum type.";

using storage::DigestKind;

// The kind that metadata names "sha1", "sha256" or "sha512" (exactly, in lower case); any other
// text fails with kUnknownDigestKind rather than falling back to SHA-1.
Result<DigestKind> parse_digest_kind(std::string_view text);

// The name hash_file knows `kind` by: "sha1", "sha256" or "sha512".
std::string_view digest_kind_name(DigestKind kind);

// One file to bring into place, as its metadata describes it.
struct DownloadRequest {
  std::string url;
  std::filesystem::path destination;  // absolute, with a parent
  std::string digest;                 // hexadecimal, any letter case
  DigestKind kind = DigestKind::kSha1;
  uint64_t size = 0;  // the expected size in bytes; 0: unknown
  // No transfer grows past this many bytes, whatever the size says; a larger value counts as
  // kLargestDownload.
  uint64_t size_cap = kLargestDownload;
  // Flushes the verified file to the disk before it is moved into place. Not read when
  // `flush_batch` is set.
  bool flush = true;
  // When set, the file gets no flush of its own: its write-back starts as it closes, and its
  // destination joins the batch once moved into place (a file that already matched does not),
  // for a caller that brings many files in and flushes them together when all are in place.
  storage::FlushBatch* flush_batch = nullptr;
  // When not empty, redirects are followed only to plain https URLs on these hosts (besides the
  // shared client's own rule): a provider's files come from its own CDN, wherever a CDN may
  // point. A redirect elsewhere fails the attempt with kHostNotAllowed. The hosts must outlive
  // the call.
  std::span<const std::string_view> redirect_hosts{};
};

// Receives byte counts to add to the caller's progress, on the downloading thread; empty for none.
using DownloadProgress = std::function<void(uint64_t)>;

// The part file of `destination`: its last extension replaced by "tolm-part" ("client.jar" ->
// "client.tolm-part", "5f3a" -> "5f3a.tolm-part").
std::filesystem::path part_file_path(const std::filesystem::path& destination);

// Brings `request.destination` (it and its part file checked by refuse_links with `links`; every
// folder, part file, removal and rename made through `files`) to the file at `request.url`
// whose digest of `request.kind` is `request.digest` and whose size is `request.size` (0: unknown). A destination that
// already matches costs a hash and no request. At most three attempts, 400 ms and 800 ms apart (waits through
// shared.sleeper()); the cancel flag is read before each attempt and before each read of the body. Fails with
// kNoTrustedOrigin (nothing touched), the refusal of a link, the shared client's build failure, kDownloadCancelled,
// kHostNotAllowed of FailureKind::kHostRefused at once, with no further attempt (a redirect to a URL the shared
// client's rule or `request.redirect_hosts` refuses), or the last attempt's message: kDownloadConnectionFailed,
// kResumePointExpired, "Download server rejected the request
// (HTTP {code}). Retry when the service is available.", kDownloadInterrupted, kDownloadTooLarge (past the size or the
// cap), kVerificationFailed, a digest failure or the system's text. Two calls for the same destination must not run at
// once.
Status download_verified(SharedClient& shared, platform::FileSystem& files, const storage::LinkGuard& links,
                         const DownloadRequest& request, const std::atomic<bool>& cancel,
                         const DownloadProgress& progress);

}  // namespace tolm::network
