// A DNS server of the tests on UDP 127.0.0.1: each query gets the reply the test builds from it,
// and the names asked for are kept. Helpers write the parts of a reply by hand, so that a test
// can compress names or break a record on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolm::testing {

inline constexpr uint16_t kDnsCname = 5;
inline constexpr uint16_t kDnsSrv = 33;

// "a.b." or "a.b" as DNS labels ending in the root; "." is the root alone. Labels may hold any
// byte but a dot.
std::string dns_name(std::string_view dotted);
// A compression pointer to `offset` in the message.
std::string dns_pointer(uint16_t offset);
// The header (the query's id, a response without error, one question, `answers` answers) and
// the query's question, copied: the start of a reply. The question's name lies at offset 12.
std::string dns_reply_start(std::string_view query, uint16_t answers);
// One answer record of class IN: owner name, type, a TTL and the data with its length.
std::string dns_record(std::string_view owner, uint16_t type, std::string_view data);
// SRV record data: priority 0, weight 0, the port, the target name.
std::string dns_srv_data(uint16_t port, std::string_view target);

class DnsResponder {
 public:
  using Answer = std::function<std::string(std::string_view query)>;

  explicit DnsResponder(Answer answer);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  uint16_t port() const { return port_; }
  // The names of the queries received, dotted, in order.
  std::vector<std::string> queried_names() const;

 private:
  void serve();

  Answer answer_;
  int socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::thread thread_;
};

}  // namespace tolm::testing
