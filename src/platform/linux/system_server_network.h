// The server ping's network on Linux: SRV records through libresolv on a resolver state of the
// call's own, resolution through getaddrinfo, and TCP sockets connected without blocking under
// poll and then used with SO_RCVTIMEO and SO_SNDTIMEO.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/server_network.h"

namespace tolm::platform {

// Where a test build looks names up instead of the system. With overrides, nothing leaves the
// machine: SRV queries go only to `name_server` (none without it), and a host resolves only
// through `hosts` or as a numeric address.
struct ServerNetworkOverrides {
  // A DNS server on 127.0.0.1 at this UDP port.
  std::optional<uint16_t> name_server_port;
  // Host name (lower case) to numeric address.
  std::map<std::string, std::string> hosts;
};

class SystemServerNetwork final : public ServerNetwork {
 public:
  // The system's resolver configuration and name service; the program's.
  SystemServerNetwork() = default;
  explicit SystemServerNetwork(ServerNetworkOverrides overrides) : overrides_(std::move(overrides)) {}

  std::optional<SrvRecord> lookup_srv(const std::string& name) const override;
  Result<SocketAddress> resolve(const std::string& host, uint16_t port) const override;
  Result<std::unique_ptr<ServerConnection>> connect(const SocketAddress& address,
                                                    std::chrono::milliseconds connect_limit,
                                                    std::chrono::milliseconds io_limit) const override;

 private:
  std::optional<ServerNetworkOverrides> overrides_;
};

}  // namespace tolm::platform
