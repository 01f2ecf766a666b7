// The pieces of the server status ping: the wire format of the request and the reply, the
// reading of the status it carries, and the work of one address and of one worker thread. The
// reply comes from any server on the network, so every reader here takes hostile bytes: it
// checks each length against what is there before it reads, and none of them throws. Plain
// functions; any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "servers/servers.h"

namespace tolm::servers {

inline constexpr const char* kNotFound = "Couldn't find that server.";
inline constexpr const char* kNoAnswer = "The server didn't answer.";
inline constexpr const char* kConnectionClosed = "The server closed the connection.";
inline constexpr const char* kInvalidReply = "The server sent an invalid reply.";

// The largest reply packet a server may announce (2 MiB).
inline constexpr uint32_t kMaxReplyBytes = 2'097'152;

// Whether `host` passes the address parser's host rule as it stands: 1 to 253 bytes of ASCII
// letters, digits, '-' and '.', neither first nor last a '-' or '.'.
bool is_valid_server_host(std::string_view host);

// Reads one VarInt of at most 5 bytes at `position` and moves past it. Fails with
// kConnectionClosed when the bytes end inside it and with kInvalidReply when its fifth byte has
// its top bit set; `position` is then unspecified.
Result<uint32_t> read_varint(std::string_view bytes, size_t& position);

// Appends `value` as a VarInt.
void append_varint(std::string& out, uint32_t value);

// The handshake (protocol 767, next state status) for `host` and `port`, followed by the status
// request: the bytes sent in one write.
std::string status_request(std::string_view host, uint16_t port);

// The status JSON of one reply packet (its length already taken off): a packet id 0, a VarInt
// string length that stays inside the packet and that many bytes of JSON, read with the program's
// JSON reader. Anything else is kInvalidReply; a packet that ends inside a VarInt is
// kConnectionClosed.
Result<nlohmann::json> read_status_packet(std::string_view packet);

// The text of a chat component: the strings of `text` and `extra` collected depth first, every
// '§' dropped with the character after it, lines trimmed, empty lines dropped, at most 160
// characters.
std::string flatten_chat_component(const nlohmann::json& value);

// True for text that starts with "data:image/png;base64," and is shorter than 200,000 bytes.
bool is_png_data_url(std::string_view text);

// The answer fields of a server's status JSON: favicon, max, motd, online (true), players,
// protocol and version; latency and checked are the caller's.
nlohmann::json status_fields(const nlohmann::json& status);

// The status of one address: the fields of status_fields and `latency`, or the failure of the
// parser, kNotFound, kNoAnswer, kConnectionClosed or kInvalidReply.
Result<nlohmann::json> ping_server(const Servers& servers, std::string_view text);

// The shared state of one ping_servers call: the addresses still to ping and the results, each
// behind its own lock.
struct PingWork {
  std::mutex queue_lock;
  std::vector<std::string> queue;  // worked from its end
  std::mutex results_lock;
  nlohmann::json results = nlohmann::json::object();
};

// One worker: takes addresses off the end of the queue until it is empty and stores each result,
// `checked` stamped, under its address text (a later result replaces an earlier one).
void run_ping_worker(const Servers& servers, PingWork& work);

}  // namespace tolm::servers
