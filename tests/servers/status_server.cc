/*
 * Runs a small status server on threads of its own. The acceptor polls for connections and starts
 * a thread for each, which collects the request, stores it and hands the connection to the script.
 * The stored requests, the counts and the list of threads are shared under one mutex, and the stop
 * flag is atomic so that loops can check it without the lock. Shutting down depends on reads and
 * accepts returning after a short poll, so that the flag is seen.
 */
#include "servers/status_server.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>

namespace tolm::testing {
namespace {
using std::chrono::milliseconds;

// How long the server waits for a request before it gives the connection up.
constexpr milliseconds kRequestLimit{10'000};
// The longest one accept or read waits before its loop looks at the stop flag again.
constexpr milliseconds kPoll{20};

// The size of the request whose first bytes are `bytes`, once that much is known: the
// handshake's length prefix and body, then the two bytes of the status request.
std::optional<size_t> request_size(const std::string& bytes) {
  // With D0 01 the length is 80 + 1 * 128 = 208, so the request is 2 + 208 + 2 = 212 bytes. An
  // unfinished prefix, or five bytes that all ask for more, gives nothing.
  uint32_t length = 0;
  for (size_t i = 0; i < bytes.size() && i < 5; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    length |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return i + 1 + length + 2;
  }
  return std::nullopt;
}

}  // namespace

std::string varint_bytes(uint32_t value) {
  std::string out;
  // The body runs at least once, so 0 still writes a byte. 300 gives AC, then 02.
  do {
    auto byte = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}

std::string status_reply(std::string_view json_text) {
  // For "{}" the packet is 00 02 and the two characters, so the reply starts with length 4.
  std::string packet = std::string(1, '\0') + varint_bytes(static_cast<uint32_t>(json_text.size()));
  packet += json_text;
  return varint_bytes(static_cast<uint32_t>(packet.size())) + packet;
}

StatusServer::StatusServer(Script script) : script_(std::move(script)) {
  // Port 0 lets the system pick a free one, so servers can run side by side.
  platform::ListenResult listening = platform::SocketLoopback().listen(0);
  if (!listening.listener) {
    ADD_FAILURE() << "no loopback listener: " << listening.text;
    // No thread has started and the port stays 0. The destructor copes, since it joins only a
    // joinable acceptor.
    return;
  }
  listener_ = std::move(listening.listener);
  port_ = listener_->port();
  // Started last, because the loop uses the listener at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

StatusServer::~StatusServer() {
  stop_ = true;
  // The acceptor is joined first, so no connection can be added once the list is taken below.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The list is moved out and joined without the lock. Each thread takes the mutex as it ends,
    // so joining under the lock would deadlock.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
}

std::vector<std::string> StatusServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int StatusServer::most_open() const {
  std::lock_guard lock(mutex_);
  return most_open_;
}

bool StatusServer::wait_until_open_at_once(int count, milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Tests the peak and not the present count, so a caller that comes late still passes. False
  // means the limit ran out.
  return changed_.wait_for(lock, limit, [&] { return most_open_ >= count; });
}

void StatusServer::accept_loop() {
  while (!stop_) {
    Result<std::unique_ptr<platform::LoopbackConnection>> accepted = listener_->accept(kPoll);
    if (!accepted.ok() || !*accepted) continue;
    std::shared_ptr<platform::LoopbackConnection> connection = std::move(accepted).value();
    std::lock_guard lock(mutex_);
    ++open_;
    most_open_ = std::max(most_open_, open_);
    changed_.notify_all();
    // The lock is still held here, so a thread that finishes quickly can't lower the count before
    // it is in the list.
    connections_.emplace_back([this, connection]() mutable {
      serve(*connection);
      connection.reset();
      std::lock_guard done(mutex_);
      --open_;
    });
  }
}

void StatusServer::serve(platform::LoopbackConnection& connection) {
  (void)connection.set_timeouts(kPoll);
  std::string request;
  const auto deadline = std::chrono::steady_clock::now() + kRequestLimit;
  std::array<char, 512> buffer{};
  for (;;) {
    const std::optional<size_t> size = request_size(request);
    if (size && request.size() >= *size) break;
    if (stop_ || std::chrono::steady_clock::now() > deadline) return;
    const Result<size_t> count = connection.read(buffer.data(), buffer.size());
    // The client left before a whole request came, so nothing is recorded and the script doesn't
    // run.
    if (count.ok() && *count == 0) return;
    // A failed read, such as one that timed out, adds nothing, and the loop goes on to check the
    // stop flag and the deadline.
    if (count.ok()) request.append(buffer.data(), *count);
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before the script runs, so a client that has its reply can count on finding its
    // request.
    requests_.push_back(request);
  }
  script_(connection, *this);
}

void StatusServer::hold(platform::LoopbackConnection& connection, StatusServer& server) {
  std::array<char, 64> buffer{};
  while (!server.stopping()) {
    const Result<size_t> count = connection.read(buffer.data(), buffer.size());
    if (count.ok() && *count == 0) return;
  }
}

void StatusServer::trickle(platform::LoopbackConnection& connection, StatusServer& server, std::string_view bytes,
                           milliseconds interval) {
  for (const char byte : bytes) {
    if (server.stopping()) return;
    connection.write_all(std::string_view(&byte, 1));
    // Waits out the interval on reads, which also tell when the client has gone.
    const auto next = std::chrono::steady_clock::now() + interval;
    std::array<char, 64> buffer{};
    // Each read returns within the poll time, so a stop is noticed within the interval too.
    while (std::chrono::steady_clock::now() < next) {
      const Result<size_t> count = connection.read(buffer.data(), buffer.size());
      if (count.ok() && *count == 0) return;
      if (server.stopping()) return;
    }
  }
}

}  // namespace tolm::testing
