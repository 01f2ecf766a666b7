// The server list (servers.json) with its featured servers, and live status pings over the
// Minecraft server list ping. Every call blocks (files, DNS and sockets) and answers one JSON
// value or one failure text that the dispatcher passes on unchanged. Any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/core.h"
#include "platform/clock.h"

namespace tolm::servers {

// What the server list and its pings work with: the clock that times a ping. Built once by the
// program; everything referred to outlives it.
struct Servers {
  const platform::Clock& clock;
};

struct ServerAddress {
  std::string host;
  uint16_t port = 25565;

  bool operator==(const ServerAddress&) const = default;
};

// Host and port (default 25565) of "host" or "host:port". Fails with "The port must be a number
// from 1 to 65535." or a text that asks for an address of the form host or host:port. Pure.
Result<ServerAddress> parse_server_address(std::string_view text);

// {featured, custom}.
Result<nlohmann::json> list_servers(const Servers& servers, model::Core& core);

// Adds a server (its name may be empty). Fails with "Your list holds up to 50 servers.", "That
// server is already in your list." or a text of parse_server_address.
Result<nlohmann::json> add_server(const Servers& servers, model::Core& core, std::string_view name,
                                  std::string_view address);

Result<nlohmann::json> remove_server(const Servers& servers, model::Core& core, std::string_view address);

// The status of each address, keyed by address.
Result<nlohmann::json> ping_servers(const Servers& servers, const std::vector<std::string>& addresses);

}  // namespace tolm::servers
