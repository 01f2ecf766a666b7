#include "platform/linux/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "platform/linux/file_descriptor.h"

namespace tolm::platform {
namespace {

timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return value;
}

class SocketConnection final : public LoopbackConnection {
 public:
  explicit SocketConnection(int fd) : socket_(fd) {}

  Status set_timeouts(std::chrono::milliseconds timeout) override {
    const timeval value = to_timeval(timeout);
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) return last_os_failure();
    (void)::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
    return ok_status();
  }

  Result<size_t> read(char* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = ::recv(socket_.get(), buffer, capacity, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return last_os_failure();
    }
  }

  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  UniqueFd socket_;
};

class SocketListener final : public LoopbackListener {
 public:
  explicit SocketListener(int fd) : socket_(fd) {}

  uint16_t port() const override { return port_; }
  void set_port(uint16_t port) { port_ = port; }

  Result<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds idle) override {
    const int fd = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::unique_ptr<LoopbackConnection>(std::make_unique<SocketConnection>(fd));
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return last_os_failure();
    // Waiting on the socket rather than sleeping: a connection that arrives meanwhile ends the wait.
    pollfd waiting{socket_.get(), POLLIN, 0};
    (void)::poll(&waiting, 1, static_cast<int>(idle.count()));
    return std::unique_ptr<LoopbackConnection>();
  }

 private:
  UniqueFd socket_;
  uint16_t port_ = 0;
};

}  // namespace

ListenResult SocketLoopback::listen(uint16_t port) const {
  ListenResult result;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  auto listener = std::make_unique<SocketListener>(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return result;
  result.failure = ListenFailure::kOther;
  socklen_t length = sizeof address;
  if (::listen(fd, SOMAXCONN) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    result.text = last_os_failure().message;
    return result;
  }
  listener->set_port(ntohs(address.sin_port));
  result.listener = std::move(listener);
  return result;
}

}  // namespace tolm::platform
