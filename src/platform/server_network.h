// What the server status ping needs of the network: the DNS SRV lookup of a name, the resolution
// of a host and port to one socket address, and a TCP connection whose every step has a time
// limit. The program's implementation asks the system's resolver; tests build one that asks a
// name server of their own on the loopback address and maps host names to addresses.
//
// Every call blocks for at most the limits it is given (the SRV lookup for the resolver's own
// retries). Any thread may call any member of a ServerNetwork at any time; a ServerConnection
// belongs to one thread at a time and closes its socket when dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolm::platform {

// The target and port of a DNS SRV record, the target as the resolver expands it: dotted, with
// any byte outside letters, digits, '-' and '_' written as the resolver escapes it. Nothing of it
// is checked: it comes from the network.
struct SrvRecord {
  std::string target;
  uint16_t port = 0;
};

// A socket address from ServerNetwork::resolve, opaque to its users.
struct SocketAddress {
  std::string bytes;  // the system's address structure
};

class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  // Writes all of `bytes`; each write waits at most the connection's I/O limit. Fails with the
  // system's text (a time-out included); a peer that has gone never raises a signal.
  virtual Status send_all(std::string_view bytes) = 0;
  // Reads at most `capacity` bytes, waiting at most `wait` for the first of them: their count, 0
  // at the end of the stream, or the system's text (ETIMEDOUT's when nothing came in time).
  virtual Result<size_t> read(char* buffer, size_t capacity, std::chrono::milliseconds wait) = 0;
};

class ServerNetwork {
 public:
  virtual ~ServerNetwork() = default;

  // The first record of type SRV with a target (not the root ".") in the answer to a class IN
  // query of type SRV for `name`; none when the query fails, the answer does not parse or holds
  // no such record. Never a message: a missing record is an ordinary outcome.
  virtual std::optional<SrvRecord> lookup_srv(const std::string& name) const = 0;

  // The first socket address of `host` (a name or a numeric address) and `port`. Fails with the
  // resolver's text when there is none.
  virtual Result<SocketAddress> resolve(const std::string& host, uint16_t port) const = 0;

  // A TCP connection to `address`, made within `connect_limit`; every later write and read
  // waits at most `io_limit` (a failure to set those limits is ignored). Fails with the
  // system's text, ETIMEDOUT's when the limit passed.
  virtual Result<std::unique_ptr<ServerConnection>> connect(const SocketAddress& address,
                                                            std::chrono::milliseconds connect_limit,
                                                            std::chrono::milliseconds io_limit) const = 0;
};

}  // namespace tolm::platform
