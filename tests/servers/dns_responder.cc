/*
 * Answers DNS queries over loopback UDP from a thread of its own, and builds the bytes of such
 * messages. The constructor binds the socket and learns its port before the thread starts, so
 * port() needs no lock. The thread then notes each query's name and sends back whatever the test's
 * callback returns; that callback therefore runs on the server's thread, not the test's. The names
 * are shared between both threads under the mutex.
 */
#include "servers/dns_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace tolm::testing {
namespace {

constexpr size_t kHeaderBytes = 12;

// High byte first, as DNS wants its numbers: 25565 is 0x63DD and becomes 0x63, 0xDD.
std::string two_bytes(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// The end of the question's name at `offset` (uncompressed, as queries are), or npos.
size_t name_end(std::string_view message, size_t offset) {
  while (offset < message.size()) {
    const auto length = static_cast<unsigned char>(message[offset]);
    if (length == 0) return offset + 1;
    // Steps over the length byte and its label. For "mc.test" at 12 the offset goes 15, then 20,
    // where the zero byte gives the end 21. A label cut short carries the offset past the message,
    // which ends the loop with npos.
    offset += 1 + length;
  }
  return std::string_view::npos;
}

// Walks labels as name_end does, but a message that ends early yields the part read so far instead
// of a failure.
std::string dotted_name(std::string_view message, size_t offset) {
  std::string out;
  while (offset < message.size()) {
    const auto length = static_cast<unsigned char>(message[offset]);
    if (length == 0) break;
    if (!out.empty()) out += '.';
    out += message.substr(offset + 1, length);
    offset += 1 + length;
  }
  return out;
}

}  // namespace

std::string dns_name(std::string_view dotted) {
  std::string out;
  while (!dotted.empty() && dotted != ".") {
    const size_t dot = dotted.find('.');
    const std::string_view label = dotted.substr(0, dot);
    out += static_cast<char>(label.size());
    out += label;
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  // Appends the zero byte of the root as a character; an empty string literal would add nothing.
  return out + '\0';
}

// The two top bits mark a pointer and leave 14 for the offset: 12 becomes 0xC00C.
std::string dns_pointer(uint16_t offset) { return two_bytes(static_cast<uint16_t>(0xC000 | offset)); }

std::string dns_reply_start(std::string_view query, uint16_t answers) {
  std::string reply(query.substr(0, 2));
  reply += two_bytes(0x8180) + two_bytes(1) + two_bytes(answers) + two_bytes(0) + two_bytes(0);
  const size_t end = name_end(query, kHeaderBytes);
  // The 4 bytes after the name are the question's type and class. A question cut short is not
  // copied.
  if (end != std::string_view::npos && end + 4 <= query.size()) {
    reply += query.substr(kHeaderBytes, end + 4 - kHeaderBytes);
  }
  return reply;
}

std::string dns_record(std::string_view owner, uint16_t type, std::string_view data) {
  std::string record(owner);
  // The TTL is a 32-bit field written as two halves, 0 and 60, which makes 60 seconds.
  record +=
      two_bytes(type) + two_bytes(1) + two_bytes(0) + two_bytes(60) + two_bytes(static_cast<uint16_t>(data.size()));
  return record + std::string(data);
}

std::string dns_srv_data(uint16_t port, std::string_view target) {
  return two_bytes(0) + two_bytes(0) + two_bytes(port) + std::string(target);
}

DnsResponder::DnsResponder(Answer answer) : answer_(std::move(answer)) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one; getsockname then writes it into the same
  // address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "no UDP socket on the loopback address";
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder() {
  // The order matters: the thread uses the socket until it is joined, so closing comes last. After
  // a failed constructor there is no thread to join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

std::vector<std::string> DnsResponder::queried_names() const {
  std::lock_guard lock(mutex_);
  return names_;
}

void DnsResponder::serve() {
  std::array<char, 4096> buffer{};
  while (!stop_) {
    pollfd entry{.fd = socket_, .events = POLLIN, .revents = 0};
    // The wait ends after 20 ms even without a query, so that stop_ is looked at again and the
    // destructor is not held up.
    if (::poll(&entry, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t count =
        ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    // Also skips a failed receive: the comparison is signed, so -1 counts as less than 12.
    if (count < static_cast<ssize_t>(kHeaderBytes)) continue;
    const std::string_view query(buffer.data(), static_cast<size_t>(count));
    {
      // The name is noted before the reply goes out, so a client that has its reply can already
      // find its name in the list. The lock is released before the callback runs.
      std::lock_guard lock(mutex_);
      names_.push_back(dotted_name(query, kHeaderBytes));
    }
    const std::string reply = answer_(query);
    (void)::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
  }
}

}  // namespace tolm::testing
