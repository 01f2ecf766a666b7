// FakeServices: the web services of the program, played by one in-process HTTPS server on
// 127.0.0.1. It makes a test certificate authority and a leaf certificate for the production
// host names at start, and installs the connection seam so that every connection the program
// makes lands on it, verified against that authority. The real host names, the allow-list, the
// redirect rules and the messages stay under test. Requests are routed by host and path, logged,
// and answered with scripted replies that can also misbehave: any status and headers, bodies
// cut short, stalls before the headers or in the body, and a latch that holds a body mid-way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/connection_seam.h"
#include "support/temp_dir.h"

namespace tolm::testing {

struct LoggedRequest {
  std::string method;
  std::string host;   // from the Host header, without a port
  std::string path;   // as sent, percent-escapes kept
  std::string query;  // the text after "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;  // the client's port: requests sent over one connection share it

  // The first value of a header, the name compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// Holds the bodies that reach it until it is opened. Shared by the test and its replies.
class Latch {
 public:
  void open();
  // Waits until a body has reached the latch; false when none did within `timeout`.
  bool wait_until_reached(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  friend class FakeServices;
  // Called by the server: marks the latch reached and waits until it opens or `stopping` is set.
  void hold(const std::atomic<bool>& stopping);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A large body shared between replies without copies: used in place of `body` when set, from
  // `shared_offset` to its end.
  std::shared_ptr<const std::string> shared_body;
  uint64_t shared_offset = 0;

  // Faults, in the order the answer is sent:
  std::chrono::milliseconds delay{0};       // before the status and headers
  std::optional<uint64_t> declared_length;  // Content-Length in place of the body's; a longer
                                            // one leaves the connection cut after the body
  bool chunked = false;                     // no Content-Length at all
  uint64_t pause_at = 0;                    // after this many body bytes ...
  std::chrono::milliseconds pause{0};       // ... a stall this long
  std::shared_ptr<Latch> latch;             // after latch_at body bytes, wait at this latch
  uint64_t latch_at = 0;

  // A reply of `status` with `body`.
  static Reply text(int status, std::string body);
  // A redirect to `location`.
  static Reply redirect(int status, std::string location);
};

using Handler = std::function<Reply(const LoggedRequest&)>;

// An honest file server's answer for `bytes`: the whole file with 200, or for "Range: bytes=N-"
// a 206 from N with its content-range (416 when N is at or past the end).
Reply file_reply(const std::shared_ptr<const std::string>& bytes, const LoggedRequest& request);

class FakeServices {
 public:
  // Starts the server, with `extra_hosts` in the leaf besides the program's service hosts, and
  // points the connection seam at it: every host, any port.
  explicit FakeServices(const std::vector<std::string>& extra_hosts = {});
  // Stops the server (opening latches and ending stalls) and restores the seam.
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  // Answers requests for `host` and `path` (any query, any method) with `replies` in turn; the
  // last one repeats. Requests without a route get an empty 404.
  void on(const std::string& host, const std::string& path, std::vector<Reply> replies);
  void on(const std::string& host, const std::string& path, Handler handler);
  // Serves `bytes` at host and path as file_reply does.
  void serve_file(const std::string& host, const std::string& path, std::shared_ptr<const std::string> bytes);

  // Every request received so far, in order of arrival.
  std::vector<LoggedRequest> requests() const;
  // The requests for one host and path.
  std::vector<LoggedRequest> requests(const std::string& host, const std::string& path) const;

  uint16_t port() const { return port_; }
  // The test authority's certificate as a PEM file.
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // The seam the constructor installed.
  network::ConnectionSeam seam() const;

 private:
  class Server;
  Reply answer(const LoggedRequest& request);

  TempDir dir_;
  std::filesystem::path ca_file_;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> log_;
  std::vector<std::pair<std::string, Handler>> routes_;  // "host" + "path"
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Server> server_;
};

}  // namespace tolm::testing
