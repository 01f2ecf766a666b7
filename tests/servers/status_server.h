// A status server of the tests on 127.0.0.1: it takes TCP connections, reads each one's request
// (a length-prefixed handshake and the status request after it), keeps the bytes, and then runs
// the test's script on the connection, one thread per connection. Connections still running
// when it goes are told to stop and joined.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/loopback_socket.h"

namespace tolm::testing {

// A VarInt as the protocol writes it, written here apart from the code under test.
std::string varint_bytes(uint32_t value);
// A reply packet as a server sends it: its length, then the packet id 0, the text's length and
// the text.
std::string status_reply(std::string_view json_text);

class StatusServer {
 public:
  // What the server does once it has read a request; the connection closes when it returns.
  using Script = std::function<void(platform::LoopbackConnection&, StatusServer&)>;

  explicit StatusServer(Script script);
  ~StatusServer();
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  uint16_t port() const { return port_; }
  // Every request read so far, in the order they came.
  std::vector<std::string> requests() const;
  // The most connections that were open at one time.
  int most_open() const;
  // Waits up to `limit` until `count` connections have been open at one time.
  bool wait_until_open_at_once(int count, std::chrono::milliseconds limit);
  bool stopping() const { return stop_; }

  // Scripts. Keeps the connection open without sending until the client closes it.
  static void hold(platform::LoopbackConnection& connection, StatusServer& server);
  // Sends `bytes` one byte every `interval` until done, the client has gone or the server stops.
  static void trickle(platform::LoopbackConnection& connection, StatusServer& server, std::string_view bytes,
                      std::chrono::milliseconds interval);

 private:
  void accept_loop();
  void serve(platform::LoopbackConnection& connection);

  Script script_;
  std::unique_ptr<platform::LoopbackListener> listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> requests_;
  int open_ = 0;
  int most_open_ = 0;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tolm::testing
