// The address parser shared by the list, the pings and the launch's server argument.
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "servers/server_ping.h"
#include "servers/servers.h"

namespace tolm::servers {
namespace {

constexpr const char* kPortMessage = "The port must be a number from 1 to 65535.";
constexpr size_t kMaxHostBytes = 253;
constexpr uint16_t kDefaultPort = 25565;

// A decimal number of at most 65535, with one optional leading '+'; none for anything else.
std::optional<uint32_t> read_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return value;
}

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool is_valid_server_host(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostBytes) return false;
  for (const char c : host) {
    if (!is_host_character(c)) return false;
  }
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  return !edge(host.front()) && !edge(host.back());
}

Result<ServerAddress> parse_server_address(std::string_view text) {
  // Text that is not UTF-8 has no white space to trim; its host fails the character rule.
  if (is_valid_utf8(text)) text = trim_white_space(text);
  std::string_view host = text;
  uint32_t port = kDefaultPort;
  if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    const std::optional<uint32_t> read = read_port(text.substr(colon + 1));
    if (!read) return fail(kPortMessage);
    port = *read;
    host = text.substr(0, colon);
  }
  if (port == 0 || !is_valid_server_host(host)) return fail(kAddressMessage);
  return ServerAddress{ascii_lower(host), static_cast<uint16_t>(port)};
}

std::string canonical_address(const ServerAddress& address) {
  if (address.port == kDefaultPort) return address.host;
  return address.host + ":" + std::to_string(address.port);
}

}  // namespace tolm::servers
