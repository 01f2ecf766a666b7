// SRV records: the system network's lookup against a DNS responder of the test, and the use the
// ping makes of what it finds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/system_clock.h"
#include "platform/linux/system_server_network.h"
#include "servers/dns_responder.h"
#include "servers/server_ping.h"
#include "servers/status_server.h"

namespace tolm::servers {
namespace {
using nlohmann::json;
using testing::dns_name;
using testing::dns_pointer;
using testing::dns_record;
using testing::dns_reply_start;
using testing::dns_srv_data;
using testing::DnsResponder;
using testing::kDnsCname;
using testing::kDnsSrv;
using testing::StatusServer;
using namespace std::string_literals;

// The question's name "_minecraft._tcp.mc.test" starts at 12; "mc.test" 16 bytes later.
constexpr uint16_t kQuestionName = 12;
// "_minecraft" and "_tcp" take 11 and 5 bytes with their length bytes, so "mc.test" starts at 12 +
// 16 = 28. Both offsets hold just for this question.
constexpr uint16_t kQuestionHost = 28;

// A reply that leads through a CNAME to an SRV record of `target` and `port`, its names
// compressed against the question and the CNAME's own target.
std::string cname_then_srv(std::string_view query, uint16_t port, const std::string& target) {
  // For the usual question the start takes 41 bytes: 12 of header, 25 of name and 4 of type and
  // class. The CNAME's data then begins at 41 + 12 = 53, where 12 is the owner pointer (2), type
  // (2), class (2), TTL (4) and length (2). It has to be worked out before the record is added.
  std::string reply = dns_reply_start(query, 2);
  const auto alias = static_cast<uint16_t>(reply.size() + 12);  // where the CNAME's data begins
  // The alias is the label "srv" followed by a pointer to "mc.test", so it reads srv.mc.test. The
  // SRV record's owner points at this name, and a reader has to follow one pointer into another.
  reply += dns_record(dns_pointer(kQuestionName), kDnsCname, "\x03srv"s + dns_pointer(kQuestionHost));
  reply += dns_record(dns_pointer(alias), kDnsSrv, dns_srv_data(port, dns_name(target)));
  return reply;
}

// Queries go to the responder's port, and both host names lead to the loopback address, so the
// names the tests resolve need no outside name server.
platform::SystemServerNetwork network_asking(const DnsResponder& dns) {
  platform::ServerNetworkOverrides overrides;
  overrides.name_server_port = dns.port();
  overrides.hosts = {{"mc.test", "127.0.0.1"}, {"localhost", "127.0.0.1"}};
  return platform::SystemServerNetwork(std::move(overrides));
}

struct LookupCase {
  const char* label;
  DnsResponder::Answer answer;
  std::optional<platform::SrvRecord> record;
};

TEST(SrvLookup, TakesTheFirstSrvRecordWithATarget) {
  // A case without a record expects the lookup to find nothing. The callbacks build their replies
  // from the query, so that the id and the question match it.
  const LookupCase cases[] = {
      {"through a CNAME, compressed", [](std::string_view q) { return cname_then_srv(q, 25600, "localhost."); },
       platform::SrvRecord{"localhost", 25600}},
      {"a root target is no target",
       [](std::string_view q) {
         // The two records differ in port, 1 and 2, so the result shows that the root target was
         // passed over and the search went on to the next record.
         return dns_reply_start(q, 2) +
                dns_record(dns_pointer(kQuestionName), kDnsSrv, dns_srv_data(1, dns_name("."))) +
                dns_record(dns_pointer(kQuestionName), kDnsSrv, dns_srv_data(2, dns_name("next.test.")));
       },
       platform::SrvRecord{"next.test", 2}},
      {"only a root target", [](std::string_view q) { return cname_then_srv(q, 1, "."); }, std::nullopt},
      {"a space is escaped", [](std::string_view q) { return cname_then_srv(q, 1, "local host."); },
       platform::SrvRecord{"local\\032host", 1}},
      {"records cut short",
       [](std::string_view q) {
         // The target "localhost." takes 11 bytes at the very end. Without the last 6, the
         // record's stated length reaches past the message.
         const std::string whole = cname_then_srv(q, 1, "localhost.");
         return whole.substr(0, whole.size() - 6);
       },
       std::nullopt},
      {"a name pointing past the message",
       [](std::string_view q) {
         // 0x3FFF, or 16383, is the largest offset a pointer can hold, far beyond this reply of 61
         // bytes.
         return dns_reply_start(q, 1) +
                dns_record(dns_pointer(kQuestionName), kDnsSrv, dns_srv_data(1, dns_pointer(0x3FFF)));
       },
       std::nullopt},
      {"no answer", [](std::string_view q) { return dns_reply_start(q, 0); }, std::nullopt},
  };
  for (const LookupCase& c : cases) {
    // A responder per case keeps the list of names apart; it must exist before the network, which
    // needs its port.
    const DnsResponder dns(c.answer);
    const platform::SystemServerNetwork network = network_asking(dns);
    const std::optional<platform::SrvRecord> record = network.lookup_srv("_minecraft._tcp.mc.test");
    ASSERT_EQ(record.has_value(), c.record.has_value()) << c.label << ": " << (record ? record->target : "");
    if (record) {
      EXPECT_EQ(record->target, c.record->target) << c.label;
      EXPECT_EQ(record->port, c.record->port) << c.label;
    }
    // Exactly one query, even after a malformed reply or a CNAME: the lookup neither tries again
    // nor asks for the alias separately.
    EXPECT_EQ(dns.queried_names(), std::vector<std::string>{"_minecraft._tcp.mc.test"}) << c.label;
  }
}

TEST(SrvLookup, WithoutANameServerATestNetworkAsksNobody) {
  const platform::SystemServerNetwork network{platform::ServerNetworkOverrides{}};
  EXPECT_FALSE(network.lookup_srv("_minecraft._tcp.mc.test").has_value());
}

// Forwards to the system network and keeps what the ping resolved.
class RecordingNetwork final : public platform::ServerNetwork {
 public:
  // Keeps a reference, so the inner network must outlive this one.
  explicit RecordingNetwork(const platform::ServerNetwork& inner) : inner_(inner) {}
  std::optional<platform::SrvRecord> lookup_srv(const std::string& name) const override {
    return inner_.lookup_srv(name);
  }
  Result<platform::SocketAddress> resolve(const std::string& host, uint16_t port) const override {
    // Noted before the call is passed on, so a host that fails to resolve is recorded too.
    resolved.emplace_back(host, port);
    return inner_.resolve(host, port);
  }
  Result<std::unique_ptr<platform::ServerConnection>> connect(const platform::SocketAddress& address,
                                                              std::chrono::milliseconds connect_limit,
                                                              std::chrono::milliseconds io_limit) const override {
    return inner_.connect(address, connect_limit, io_limit);
  }
  // Mutable because resolve() is const in the interface and still has to add to it.
  mutable std::vector<std::pair<std::string, uint16_t>> resolved;

 private:
  const platform::ServerNetwork& inner_;
};

TEST(SrvPing, TheHandshakeCarriesTheSrvTargetAndPort) {
  StatusServer server([](platform::LoopbackConnection& connection, StatusServer&) {
    connection.write_all(testing::status_reply(R"({"description":"via SRV"})"));
  });
  // The status server comes first, since its port goes into the SRV record. The ping is given no
  // port, so it can reach this server just by way of that record.
  const uint16_t port = server.port();
  const DnsResponder dns([port](std::string_view q) { return cname_then_srv(q, port, "LocalHost."); });
  const platform::SystemServerNetwork system = network_asking(dns);
  const platform::SystemClock clock;
  const Servers servers{clock, system};

  const Result<json> result = ping_server(servers, "MC.test");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->at("motd"), "via SRV");
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0];
  // The host starts at offset 4 with its length byte: 1 + 9 = 10 bytes, which puts the port at 14,
  // high byte first. The record said "LocalHost.", so the handshake must carry the name in lower
  // case and without the final dot.
  EXPECT_EQ(request.substr(4, 10), "\x09localhost"s);
  const std::string port_bytes{static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
  EXPECT_EQ(request.substr(14, 2), port_bytes);
  EXPECT_EQ(dns.queried_names(), std::vector<std::string>{"_minecraft._tcp.mc.test"});
}

struct FallbackCase {
  const char* label;
  std::string text;
  DnsResponder::Answer answer;
  // How many DNS queries the ping may send; the resolved host and port are the same for all rows.
  size_t queries;
};

TEST(SrvPing, UsesTheParsedHostWithoutAUsableRecord) {
  // This answer would be usable. Had the ping looked it up, it would have resolved localhost and
  // port 1, so the first row shows that a written port skips the lookup, even when it is the
  // default one.
  const auto to_localhost = [](std::string_view q) { return cname_then_srv(q, 1, "localhost."); };
  const FallbackCase cases[] = {
      {"an explicit port makes no query", "mc.test:25565", to_localhost, 0},
      {"a root target", "mc.test", [](std::string_view q) { return cname_then_srv(q, 1, "."); }, 1},
      {"a target with a space", "mc.test", [](std::string_view q) { return cname_then_srv(q, 1, "local host."); }, 1},
      {"a target with an underscore", "mc.test", [](std::string_view q) { return cname_then_srv(q, 1, "_x.test."); },
       1},
      {"a malformed answer", "mc.test",
       [](std::string_view q) {
         // The header promises 3 answers but one follows, and its single data byte is too short
         // for the 6 bytes of priority, weight and port.
         return dns_reply_start(q, 3) + dns_record(dns_pointer(kQuestionName), kDnsSrv, "\x00"s);
       },
       1},
  };
  const platform::SystemClock clock;
  for (const FallbackCase& c : cases) {
    const DnsResponder dns(c.answer);
    const platform::SystemServerNetwork system = network_asking(dns);
    const RecordingNetwork network(system);
    const Servers servers{clock, network};
    (void)ping_server(servers, c.text);
    // The ping's own result is ignored, as it depends on what listens on port 25565 of the
    // machine. What counts is a single resolve of the typed host with the default port, without a
    // first try at the unusable target.
    EXPECT_EQ(network.resolved, (std::vector<std::pair<std::string, uint16_t>>{{"mc.test", 25565}})) << c.label;
    EXPECT_EQ(dns.queried_names().size(), c.queries) << c.label;
  }
}

}  // namespace
}  // namespace tolm::servers
