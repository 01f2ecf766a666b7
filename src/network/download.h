// Verified, resumable downloads: the one way a file from the network arrives on disk. The
// destination only ever holds a complete file whose size and digest were checked; the transfer
// lands in a part file beside it that a later attempt or call resumes with a range request.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "network/shared_client.h"
#include "platform/result.h"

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

// Receives byte counts to add to the caller's progress, on the downloading thread; empty for none.
using DownloadProgress = std::function<void(uint64_t)>;

// The part file of `destination`: its last extension replaced by "tolm-part" ("client.jar" ->
// "client.tolm-part", "5f3a" -> "5f3a.tolm-part").
std::filesystem::path part_file_path(const std::filesystem::path& destination);

// Brings `destination` (absolute, with a parent) to the file at `url` whose digest under
// `algorithm` (hash_file's names) is `expected_digest` (any letter case) and whose size is
// `expected_size` (0: unknown). A destination that already matches costs a hash and no request.
// At most three attempts, 400 ms and 800 ms apart (waits through shared.sleeper()); the cancel
// flag is read before each attempt and before each read of the body. Fails with
// kNoTrustedOrigin (nothing touched), the refusal of a link, the shared client's build failure,
// kDownloadCancelled, or the last attempt's message: kDownloadConnectionFailed,
// kResumePointExpired, "Download server rejected the request (HTTP {code}). Retry when the
// service is available.", kDownloadInterrupted, kDownloadTooLarge, kVerificationFailed, a digest
// failure or the system's text. Two calls for the same destination must not run at once.
Status download_verified(SharedClient& shared, std::string_view url, const std::filesystem::path& destination,
                         std::string_view expected_digest, std::string_view algorithm, uint64_t expected_size,
                         const std::atomic<bool>& cancel, const DownloadProgress& progress);

}  // namespace tolm::network
