// The server list (servers.json) with its featured servers, and live status pings over the
// Minecraft server list ping. Every call blocks (files, DNS and sockets) and answers one JSON
// value or one failure text that the dispatcher passes on unchanged. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"
#include "base/thread_annotations.h"
#include "model/core.h"
#include "platform/clock.h"
#include "platform/server_network.h"

namespace tolm::servers {

// The time limits of one ping.
struct PingLimits {
  std::chrono::milliseconds connect{4000};  // for the TCP connect
  std::chrono::milliseconds io{4000};       // for each single read or write
  // For the whole exchange of one address, from the start of its connect: a server that sends
  // its reply a byte at a time, each just inside `io`, is cut off here.
  std::chrono::milliseconds total{10000};
};

// What the server list and its pings work with. Built once by the program; everything referred
// to outlives it.
struct Servers {
  // Stamps entries and results, and times the pings (its monotonic clock).
  const platform::Clock& clock;
  const platform::ServerNetwork& network;
  PingLimits limits{};
  // Held around each read, change and write of servers.json, so that two overlapping changes
  // never lose one of them.
  mutable Mutex list_changes{};
};

struct ServerAddress {
  std::string host;
  uint16_t port = 25565;

  bool operator==(const ServerAddress&) const = default;
};

// Host (lower case) and port (default 25565) of "host" or "host:port", white space around it
// trimmed. Fails with "The port must be a number from 1 to 65535." or kAddressMessage. Pure.
Result<ServerAddress> parse_server_address(std::string_view text);

inline constexpr const char* kAddressMessage =
    "Enter a server address like play.example.com or play.example.com:25565.";

// The form the list stores and compares: the host alone for port 25565, else "host:port".
std::string canonical_address(const ServerAddress& address);

// The `servers` array of servers.json in `data_dir` as it stands; empty when the file is
// missing, unreadable, not JSON or holds no such array. Never fails.
nlohmann::json load_servers(const std::filesystem::path& data_dir);

// {custom: load_servers, featured: the 27 featured servers}. Never fails.
Result<nlohmann::json> list_servers(const Servers& servers, model::Core& core);

// Appends {added, address, name} to servers.json and answers list_servers. The name is trimmed
// and cut to 40 characters; empty, it is the canonical address. Fails with a text of
// parse_server_address, "That server is already in your list.", "Your list holds up to 50
// servers." or the atomic writer's text. A servers.json that could not be read as a list is
// first kept as servers.json.unreadable (replacing an older one); when that fails, its text is
// the answer and nothing is written.
Result<nlohmann::json> add_server(const Servers& servers, model::Core& core, std::string_view name,
                                  std::string_view address) TOLM_EXCLUDES(servers.list_changes);

// Drops the entries whose address is `address` byte for byte and rewrites servers.json (also
// when nothing matched), keeping an unreadable file as add_server does; answers list_servers.
Result<nlohmann::json> remove_server(const Servers& servers, model::Core& core, std::string_view address)
    TOLM_EXCLUDES(servers.list_changes);

// The status of the first 60 addresses, keyed by address text, pinged on up to 8 threads. Fails
// only with "Operation worker failed." when no worker thread could be started.
Result<nlohmann::json> ping_servers(const Servers& servers, const std::vector<std::string>& addresses);

}  // namespace tolm::servers
