// Small requests through the shared client: JSON metadata with bounded retries and plain
// messages, the same request answered with its status for callers that act on one, the checksum
// text published beside a file, and the length a file's URL announces.
// Every call checks the allow-list first, blocks the calling thread (retry waits included) and
// never reads a cancel flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "network/https_client.h"
#include "network/shared_client.h"

namespace tolm::network {

inline constexpr const char* kHostNotAllowed = "This download host is not allowed.";
inline constexpr const char* kOffline = "You're offline, or the service is unavailable. Retry when connected.";
inline constexpr const char* kMetadataTooLarge = "Metadata exceeds size limit.";
inline constexpr const char* kInvalidMetadata = "Invalid service metadata.";
inline constexpr uint64_t kMetadataLimit = 33'554'432;  // 32 MiB
inline constexpr uint64_t kChecksumLimit = 4'096;

// One JSON request: a GET, or with `body` a POST of its compact text as application/json, with
// `headers` added in order. A 2xx body of at most 32 MiB that parses is the result. A request
// without a body answered 429, 502, 503 or 504 is sent again, at most twice, after
// retry_wait(retry-after, retries so far). Fails with kHostNotAllowed (nothing sent), the build
// failure of the shared client, kOffline for any transport failure (never retried), the body
// reader's text, kMetadataTooLarge, kInvalidMetadata (an empty body included), or
// http_status_message for the host's service and the last status.
Result<nlohmann::json> fetch_json(SharedClient& shared, std::string_view url, const std::optional<nlohmann::json>& body,
                                  const Headers& headers);

// `text` as one JSON document, or kInvalidMetadata (an empty text included).
Result<nlohmann::json> parse_json_body(std::string_view text);

// The wait before retry number `retries` + 1: a "retry-after" value of visible ASCII and tabs
// that, trimmed, is a decimal count of seconds (an optional "+", digits, fitting 64 bits) gives
// that many seconds, at most 5; anything else (absent, an HTTP date) gives 600 ms << retries.
std::chrono::milliseconds retry_wait(const std::optional<std::string>& retry_after, int retries);

// The checksum file at `url`, its bytes exactly as received (at most 4096). Fails with
// "Host not allowed.", the shared client's build failure, "Network unavailable." for a transport
// failure, "Checksum unavailable." for a status from 400 to 599, "Oversized checksum." for a
// declared length or a body above 4096 bytes, or the body reader's text. Nothing is retried.
Result<std::string> fetch_checksum(SharedClient& shared, std::string_view url);

// The Content-Length of a HEAD answer for an allowed `url`, counted only when the status is 2xx;
// nothing for a refused URL, any failure, another status or no declared length.
std::optional<uint64_t> fetch_content_length(SharedClient& shared, std::string_view url);

}  // namespace tolm::network
