// HTTPS over libcurl with OpenSSL. A client is a cheap handle on one pool of connections (with
// shared DNS and TLS session caches) that any number of threads may use at once. Certificates
// are always verified, against the built-in roots (root_certificates.h); redirects are followed
// by our own loop, so a policy sees every target before it is requested. Requests block the
// calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "network/url.h"

namespace tolm::network {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// Follow (ok) or end the request with the failure. `visited` lists the URLs requested so far
// in this request, the current one included.
using RedirectPolicy = std::function<Status(const Url& target, const std::vector<std::string>& visited)>;

struct ClientOptions {
  std::optional<std::string> user_agent;  // none: no User-Agent header
  // Name lookup, TCP and TLS.
  std::chrono::milliseconds connect_timeout{15'000};
  // The wait for a response's status and headers, and separately each single read of a body.
  std::chrono::milliseconds request_timeout{180'000};
  // The whole request, from the start of send to the body's last byte, redirects included; a
  // wait or read that would pass it fails as a time-out. None: no limit on a whole transfer.
  std::optional<std::chrono::milliseconds> total_timeout;
  // Empty: a redirect is answered to the caller as it is.
  RedirectPolicy redirect_policy;
};

enum class Method { kGet, kHead, kPost, kPut, kDelete };

// One part of a multipart/form-data body: a text field, or with a file name a file.
struct FormPart {
  std::string name;
  std::string data;
  std::string file_name;     // empty: no file name
  std::string content_type;  // empty: none of its own
};

struct Request {
  Method method = Method::kGet;
  // The caller's headers (API keys, tokens), sent in order after the client's own. Dropped when a
  // redirect leaves the host.
  Headers headers;
  // Asks for the body from this offset on ("Range: bytes=N-"). One of the client's own headers:
  // kept across every redirect, so a resumed download stays resumed on a download host.
  std::optional<uint64_t> range_from;
  std::string body;          // kPost and kPut
  std::string content_type;  // of the body
  // When set, a redirect the client's policy allows is followed only when this allows it too: a
  // request that must stay on a few hosts (a provider's file CDN) narrows the client's rule.
  RedirectPolicy redirect_policy;
  // kPost only: when not empty, the body is these parts as multipart/form-data, in order, and
  // `body` and `content_type` are not used. A part whose type cannot be set (a type that is not
  // header text included) fails the send with kCouldNotPrepareUpload of kind kUnsent, nothing
  // sent.
  std::vector<FormPart> parts;
};

inline constexpr const char* kCouldNotPrepareUpload = "Could not prepare upload.";

// True when a header value is text as HTTP libraries read it: visible ASCII, spaces and tabs.
bool is_header_text(std::string_view value);

class Transfer;

// An answered request whose body is read on demand. Reading stops being possible after a
// failed read. Dropping a response before its end closes its connection. One thread at a time.
class Response {
 public:
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  uint16_t status() const;
  // The first value of the header `name` (compared without regard to case), without the white
  // space around it.
  std::optional<std::string> header(std::string_view name) const;
  // Every header of the response, in the order received, values without the white space around.
  const Headers& headers() const;
  // The length the response declares, if it declares one.
  std::optional<uint64_t> content_length() const;

  // Reads the next bytes of the body into `buffer`, at most `capacity`: their count, 0 at the end,
  // or libcurl's text for the failure ("Transferred a partial file", "Timeout was reached" when
  // nothing arrived within the request time-out).
  Result<size_t> read(char* buffer, size_t capacity);

 private:
  std::unique_ptr<Transfer> transfer_;
};

class ClientCore;

class HttpsClient {
 public:
  // A new client with its own pool; fails with "Could not initialize HTTPS." when libcurl cannot
  // be set up. The built-in roots are read at the first handshake; a request fails there if
  // they cannot be.
  static Result<HttpsClient> build(ClientOptions options);

  // Sends `request` to `url` and follows redirects (301, 302, 303, 307, 308 with a Location) as
  // the policy allows: a 303, and a 301 or 302 after a POST, continue as a GET without body or parts;
  // leaving the host drops the caller's `headers` and keeps the client's own. Fails, with a text for the caller to
  // replace, on any transport failure, on a refused or unreadable redirect, when no status and headers arrive within
  // the request time-out, and for a header name or value holding CR, LF or NUL.
  Result<Response> send(const Url& url, const Request& request) const;

 private:
  explicit HttpsClient(std::shared_ptr<ClientCore> core) : core_(std::move(core)) {}
  std::shared_ptr<ClientCore> core_;
};

}  // namespace tolm::network
