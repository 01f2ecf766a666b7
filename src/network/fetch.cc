#include "network/fetch.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/json_reader.h"
#include "network/allow_list.h"
#include "network/http_status.h"
#include "network/service_hosts.h"

namespace tolm::network {
namespace {

constexpr std::chrono::seconds kLongestRetryAfter{5};
constexpr std::chrono::milliseconds kFirstRetryWait{600};
constexpr int kMostRetries = 2;

std::string_view trim_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool retryable(uint16_t status) { return status == 429 || status == 502 || status == 503 || status == 504; }

// The allowed, parsed form of `text`, or nothing.
std::optional<Url> allowed_url(std::string_view text) {
  Result<Url> url = Url::parse(text);
  if (!url.ok() || !is_allowed_download_url(*url)) return std::nullopt;
  return std::move(url).value();
}

// The body, read until its end or until one byte past `limit`.
Result<std::string> read_bounded(Response& response, uint64_t limit) {
  std::string body;
  std::array<char, 65'536> block;
  while (body.size() <= limit) {
    TOLM_ASSIGN_OR_RETURN(const size_t n, response.read(block.data(), block.size()));
    if (n == 0) break;
    body.append(block.data(), std::min<uint64_t>(n, limit + 1 - body.size()));
  }
  return body;
}

// The response that ended a JSON request's retries, and the service of the URL's host.
struct Answered {
  Response response;
  std::string service;  // for http_status_message
};

Result<Answered> send_with_retries(SharedClient& shared, std::string_view url_text,
                                   const std::optional<nlohmann::json>& body, const Headers& headers) {
  const std::optional<Url> url = allowed_url(url_text);
  if (!url) return fail(kHostNotAllowed);
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_https_client(shared));

  Request request;
  request.headers = headers;
  if (body) {
    request.method = Method::kPost;
    request.content_type = "application/json";
    try {
      request.body = body->dump();
    } catch (const nlohmann::json::exception& e) {
      return fail(e.what());
    }
  }
  for (int retries = 0;; ++retries) {
    std::chrono::milliseconds wait{0};
    {
      Result<Response> response = client.send(*url, request);
      if (!response.ok()) return fail(kOffline);
      const uint16_t status = response->status();
      if (body || retries >= kMostRetries || !retryable(status)) {
        return Answered{std::move(response).value(), service_name_for_host(url->host())};
      }
      wait = retry_wait(response->header("retry-after"), retries);
    }  // the unread answer hangs up before the wait
    shared.sleeper().sleep_for(wait);
  }
}

Result<std::string> read_metadata(Response& response) {
  TOLM_ASSIGN_OR_RETURN(std::string text, read_bounded(response, kMetadataLimit));
  if (text.size() > kMetadataLimit) return fail(kMetadataTooLarge);
  return text;
}

}  // namespace

std::chrono::milliseconds retry_wait(const std::optional<std::string>& retry_after, int retries) {
  if (retry_after && is_header_text(*retry_after)) {
    std::string_view digits = trim_space(*retry_after);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint64_t seconds = 0;
    const bool decimal =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (decimal && std::from_chars(digits.data(), digits.data() + digits.size(), seconds).ec == std::errc()) {
      return std::chrono::seconds(std::min<uint64_t>(seconds, kLongestRetryAfter.count()));
    }
  }
  return kFirstRetryWait * (1 << retries);
}

Result<nlohmann::json> parse_json_body(std::string_view text) {
  std::optional<nlohmann::json> value = parse_json(text);
  if (!value) return fail(kInvalidMetadata);
  return std::move(*value);
}

Result<nlohmann::json> fetch_json(SharedClient& shared, std::string_view url, const std::optional<nlohmann::json>& body,
                                  const Headers& headers) {
  TOLM_ASSIGN_OR_RETURN(Answered answered, send_with_retries(shared, url, body, headers));
  const uint16_t status = answered.response.status();
  if (status < 200 || status > 299) return fail(http_status_message(answered.service, status));
  TOLM_ASSIGN_OR_RETURN(const std::string text, read_metadata(answered.response));
  return parse_json_body(text);
}

Result<std::string> fetch_checksum(SharedClient& shared, std::string_view url_text) {
  const std::optional<Url> url = allowed_url(url_text);
  if (!url) return fail("Host not allowed.");
  TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_https_client(shared));
  Result<Response> response = client.send(*url, Request{});
  if (!response.ok()) return fail("Network unavailable.");
  if (response->status() >= 400 && response->status() <= 599) return fail("Checksum unavailable.");
  const std::optional<uint64_t> declared = response->content_length();
  if (declared && *declared > kChecksumLimit) return fail("Oversized checksum.");
  TOLM_ASSIGN_OR_RETURN(std::string text, read_bounded(*response, kChecksumLimit));
  if (text.size() > kChecksumLimit) return fail("Oversized checksum.");
  return text;
}

std::optional<uint64_t> fetch_content_length(SharedClient& shared, std::string_view url_text) {
  const std::optional<Url> url = allowed_url(url_text);
  if (!url) return std::nullopt;
  const Result<HttpsClient> client = build_https_client(shared);
  if (!client.ok()) return std::nullopt;
  Request request;
  request.method = Method::kHead;
  const Result<Response> response = client->send(*url, request);
  if (!response.ok() || response->status() < 200 || response->status() > 299) return std::nullopt;
  return response->content_length();
}

}  // namespace tolm::network
