// A short-lived HTTP listener on the IPv4 loopback address, as the browser sign-in needs one to
// receive its redirect: bound to 127.0.0.1 only, polled rather than blocked on, and served one
// connection at a time. The Linux sockets implement it for the program and the tests alike.
//
// A listener or connection belongs to one thread at a time; dropping it closes its socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::platform {

// One accepted connection, blocking, with the time-outs set_timeouts gives it.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;

  // Gives every later read `timeout` (a failure answers the system's text) and every later
  // write the same (a failure there is ignored).
  virtual Status set_timeouts(std::chrono::milliseconds timeout) = 0;
  // Reads at most `capacity` bytes: their count, 0 at the end of the stream, or the system's
  // text (a read time-out included).
  virtual Result<size_t> read(char* buffer, size_t capacity) = 0;
  // Writes the bytes as far as the peer takes them; errors are ignored.
  virtual void write_all(std::string_view bytes) = 0;
};

class LoopbackListener {
 public:
  virtual ~LoopbackListener() = default;

  virtual uint16_t port() const = 0;

  // The next waiting connection. When none is waiting it waits up to `idle` for one (less when
  // one arrives) and answers nullptr, so callers can poll a flag between calls. Fails with the
  // system's text for any other accept error.
  virtual Result<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds idle) = 0;
};

// Why listen gave no listener.
enum class ListenFailure {
  kCannotBind,  // no socket, or the port cannot be bound on 127.0.0.1 (taken, say)
  kOther,       // bound, but it could not listen or tell its port: `text` holds the system's text
};

struct ListenResult {
  std::unique_ptr<LoopbackListener> listener;  // set on success
  ListenFailure failure = ListenFailure::kCannotBind;
  std::string text;
};

class Loopback {
 public:
  virtual ~Loopback() = default;
  // A non-blocking listener on 127.0.0.1 and `port`, or any free port for 0. Any thread.
  virtual ListenResult listen(uint16_t port) const = 0;
};

}  // namespace tolm::platform
