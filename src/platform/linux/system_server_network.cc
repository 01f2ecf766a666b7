#include "platform/linux/system_server_network.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/os_error.h"
#include "platform/linux/file_descriptor.h"

namespace tolm::platform {
namespace {

// The fixed part of SRV record data ahead of its target: priority, weight and port.
constexpr size_t kSrvFixedBytes = 6;

// Waits up to `limit` for `events` on `fd`: true when they came, false after the limit, or the
// system's failure.
Result<bool> wait_for(int fd, short events, std::chrono::milliseconds limit) {
  pollfd entry{.fd = fd, .events = events, .revents = 0};
  const int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0));
  for (;;) {
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return last_os_failure();
  }
}

void set_socket_limit(int fd, int option, std::chrono::milliseconds limit) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  timeval value{.tv_sec = static_cast<time_t>(micros / 1'000'000),
                .tv_usec = static_cast<suseconds_t>(micros % 1'000'000)};
  (void)::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

class SocketConnection final : public ServerConnection {
 public:
  explicit SocketConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  Status send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return last_os_failure();
      }
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return ok_status();
  }

  Result<size_t> read(char* buffer, size_t capacity, std::chrono::milliseconds wait) override {
    TOLM_ASSIGN_OR_RETURN(const bool readable, wait_for(fd_.get(), POLLIN, wait));
    if (!readable) return os_failure(ETIMEDOUT);
    for (;;) {
      const ssize_t count = ::recv(fd_.get(), buffer, capacity, 0);
      if (count >= 0) return static_cast<size_t>(count);
      if (errno != EINTR) return last_os_failure();
    }
  }

 private:
  UniqueFd fd_;
};

// The first SRV record with a target in a DNS answer of `length` bytes.
std::optional<SrvRecord> first_srv_record(const unsigned char* answer, int length) {
  ns_msg message;
  if (::ns_initparse(answer, length, &message) < 0) return std::nullopt;
  const int count = ns_msg_count(message, ns_s_an);
  for (int i = 0; i < count; ++i) {
    ns_rr record;
    if (::ns_parserr(&message, ns_s_an, i, &record) < 0) return std::nullopt;
    if (ns_rr_type(record) != ns_t_srv || ns_rr_class(record) != ns_c_in) continue;
    if (ns_rr_rdlen(record) <= kSrvFixedBytes) continue;
    const unsigned char* data = ns_rr_rdata(record);
    std::array<char, NS_MAXDNAME> target{};
    if (::dn_expand(ns_msg_base(message), ns_msg_end(message), data + kSrvFixedBytes, target.data(),
                    static_cast<int>(target.size())) < 0) {
      continue;
    }
    const std::string name = target.data();
    if (name.empty() || name == ".") continue;
    return SrvRecord{name, static_cast<uint16_t>(ns_get16(data + 4))};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SrvRecord> SystemServerNetwork::lookup_srv(const std::string& name) const {
  if (overrides_ && !overrides_->name_server_port) return std::nullopt;
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (::res_ninit(&state) != 0) {
    ::res_nclose(&state);
    return std::nullopt;
  }
  if (overrides_) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(*overrides_->name_server_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    state.nsaddr_list[0] = server;
    state.nscount = 1;
    state.retrans = 2;
    state.retry = 1;
  }
  std::array<unsigned char, NS_MAXMSG> answer{};
  const int length =
      ::res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer.data(), static_cast<int>(answer.size()));
  std::optional<SrvRecord> record;
  if (length > 0) record = first_srv_record(answer.data(), length);
  ::res_nclose(&state);
  return record;
}

Result<SocketAddress> SystemServerNetwork::resolve(const std::string& host, uint16_t port) const {
  std::string name = host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  if (overrides_) {
    if (const auto mapped = overrides_->hosts.find(host); mapped != overrides_->hosts.end()) name = mapped->second;
    hints.ai_flags |= AI_NUMERICHOST;
  }
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) return fail(::gai_strerror(status));
  if (found == nullptr) return fail(::gai_strerror(EAI_NONAME));
  SocketAddress address{std::string(reinterpret_cast<const char*>(found->ai_addr), found->ai_addrlen)};
  ::freeaddrinfo(found);
  return address;
}

Result<std::unique_ptr<ServerConnection>> SystemServerNetwork::connect(const SocketAddress& address,
                                                                       std::chrono::milliseconds connect_limit,
                                                                       std::chrono::milliseconds io_limit) const {
  sockaddr_storage storage{};
  if (address.bytes.empty() || address.bytes.size() > sizeof storage) return os_failure(EINVAL);
  std::memcpy(&storage, address.bytes.data(), address.bytes.size());
  const auto* target = reinterpret_cast<const sockaddr*>(&storage);
  UniqueFd fd(::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return last_os_failure();
  if (::connect(fd.get(), target, static_cast<socklen_t>(address.bytes.size())) != 0) {
    if (errno != EINPROGRESS) return last_os_failure();
    TOLM_ASSIGN_OR_RETURN(const bool connected, wait_for(fd.get(), POLLOUT, connect_limit));
    if (!connected) return os_failure(ETIMEDOUT);
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return last_os_failure();
    if (error != 0) return os_failure(error);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return last_os_failure();
  set_socket_limit(fd.get(), SO_RCVTIMEO, io_limit);
  set_socket_limit(fd.get(), SO_SNDTIMEO, io_limit);
  return std::unique_ptr<ServerConnection>(std::make_unique<SocketConnection>(std::move(fd)));
}

}  // namespace tolm::platform
