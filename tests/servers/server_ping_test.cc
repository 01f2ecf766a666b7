// The ping against status servers of the test on 127.0.0.1 that speak the protocol and answer
// as each case scripts.
#include "servers/server_ping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/time_text.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/system_server_network.h"
#include "servers/servers.h"
#include "servers/status_server.h"

namespace tolm::servers {
namespace {
using nlohmann::json;
using std::chrono::milliseconds;
using testing::status_reply;
using testing::StatusServer;
using testing::varint_bytes;
using namespace std::string_literals;

// A full status without a favicon. The favicon cases parse it and add their own, so the other
// fields stay valid around the one under test.
constexpr const char* kStatus = R"({"version":{"name":"1.21.1","protocol":767},)"
                                R"("players":{"max":20,"online":3},"description":"Welcome"})";

// Names the tests resolve without the system: s0 to s69 and localhost, all 127.0.0.1.
platform::ServerNetworkOverrides loopback_names() {
  platform::ServerNetworkOverrides overrides;
  overrides.hosts["localhost"] = "127.0.0.1";
  // The names differ while the address stays the same, so one server or one port can stand for
  // many entries whose results are keyed by text. The sixty-address case uses s0 to s60.
  for (int i = 0; i < 70; ++i) overrides.hosts["s" + std::to_string(i)] = "127.0.0.1";
  return overrides;
}

// A server that sends `bytes` after the request and closes.
StatusServer::Script sends(std::string bytes) {
  // The script holds its own copy of the bytes, because it runs on a connection's thread after
  // this function has returned.
  return [bytes](platform::LoopbackConnection& connection, StatusServer&) { connection.write_all(bytes); };
}

// Forwards to another network and counts the connections alive at one time, as the pinging
// side holds them.
class CountingNetwork final : public platform::ServerNetwork {
 public:
  explicit CountingNetwork(const platform::ServerNetwork& inner) : inner_(inner) {}

  // Lookup and resolve open no connection, so they pass straight through uncounted.
  std::optional<platform::SrvRecord> lookup_srv(const std::string& name) const override {
    return inner_.lookup_srv(name);
  }
  Result<platform::SocketAddress> resolve(const std::string& host, uint16_t port) const override {
    return inner_.resolve(host, port);
  }
  Result<std::unique_ptr<platform::ServerConnection>> connect(const platform::SocketAddress& address,
                                                              milliseconds connect_limit,
                                                              milliseconds io_limit) const override {
    Result<std::unique_ptr<platform::ServerConnection>> connection = inner_.connect(address, connect_limit, io_limit);
    // A failed connect leaves nothing open, so it must not raise the count.
    if (!connection.ok()) return connection;
    const std::lock_guard lock(mutex_);
    // The count goes up before the comparison, so the peak includes this connection: with 7 alive
    // and a peak of 7, both become 8. The lock is needed because the workers connect from several
    // threads.
    most_ = std::max(most_, ++alive_);
    // The wrapper takes the connection over, so its destruction by the pinging side is what lowers
    // the count.
    return std::unique_ptr<platform::ServerConnection>(std::make_unique<Counted>(std::move(connection).value(), *this));
  }

  int most_alive() const {
    const std::lock_guard lock(mutex_);
    return most_;
  }

 private:
  // Stands in for a connection and lowers the owner's count when it goes. It holds the owner by
  // reference, so the network must outlive the connections it gave out.
  class Counted final : public platform::ServerConnection {
   public:
    Counted(std::unique_ptr<platform::ServerConnection> inner, const CountingNetwork& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    ~Counted() override {
      // The inner connection goes before the count falls. The other way round, a worker could
      // connect while this one was still open, and the peak would come out too low.
      inner_.reset();
      const std::lock_guard lock(owner_.mutex_);
      --owner_.alive_;
    }
    Status send_all(std::string_view bytes) override { return inner_->send_all(bytes); }
    Result<size_t> read(char* buffer, size_t capacity, milliseconds wait) override {
      return inner_->read(buffer, capacity, wait);
    }

   private:
    std::unique_ptr<platform::ServerConnection> inner_;
    const CountingNetwork& owner_;
  };

  const platform::ServerNetwork& inner_;
  // Mutable, as are the two counts, because connect is const and the connections hold the owner as
  // const.
  mutable std::mutex mutex_;
  mutable int alive_ = 0;
  mutable int most_ = 0;
};

// Gives each case one client with the default limits and one with short ones, both on the loopback
// names. The clock and the network are declared before the two because members are built in
// declaration order and both are constructed from them.
class PingTest : public ::testing::Test {
 protected:
  // The host must be one of the loopback names, unless the case brings a network with its own. The
  // port is known only once the server listens.
  static std::string address_of(const StatusServer& server, const std::string& host = "localhost") {
    return host + ":" + std::to_string(server.port());
  }

  Result<json> ping(const std::string& text) { return ping_server(servers, text); }
  Result<json> ping_with_short_limits(const std::string& text) { return ping_server(hasty, text); }

  platform::SystemClock clock;
  platform::SystemServerNetwork network{loopback_names()};
  Servers servers{clock, network};
  // Limits short enough for the cases that run into them: each read has 1 s, the whole
  // exchange 1.5 s.
  Servers hasty{clock, network, PingLimits{milliseconds(4000), milliseconds(1000), milliseconds(1500)}};
};

TEST_F(PingTest, AValidStatusGivesEveryFieldAfterTheHandshake) {
  const std::string favicon = "data:image/png;base64,iVBORw0KGgo=";
  const std::string text = R"({"version":{"name":"1.21.1","protocol":767},"players":{"max":20,"online":3,)"
                           R"("sample":[]},"description":{"text":"A","extra":["B",{"text":"C"}]},"favicon":")" +
                           favicon + R"("})";
  StatusServer server(sends(status_reply(text)));
  const Result<json> result = ping(address_of(server));
  ASSERT_TRUE(result.ok()) << result.error();
  // The latency differs from run to run, so only its type is checked. It is then erased so that
  // the rest can be compared as a whole.
  ASSERT_TRUE(result->at("latency").is_number_unsigned()) << result->dump();
  json fields = *result;
  fields.erase("latency");
  // Comparing whole objects also catches a field too many. The reply's count of 3 online arrives
  // as players, while online only says that the server answered. The text "A" and its extras "B"
  // and "C" join to "ABC".
  EXPECT_EQ(fields, (json{{"favicon", favicon},
                          {"max", 20},
                          {"motd", "ABC"},
                          {"online", true},
                          {"players", 3},
                          {"protocol", 767},
                          {"version", "1.21.1"}}));

  // The port is chosen at run time, so the expected handshake is built from it, high byte first.
  const uint16_t port = server.port();
  // Packet id 0, the protocol as FF 05 (127 + 5 * 128 = 767), the host's length 9 and the host,
  // the port, and next state 1. The s suffix keeps the leading zero byte, which would end a plain
  // C string.
  const std::string handshake =
      "\x00\xFF\x05\x09localhost"s + static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF) + "\x01"s;
  // The server stores the request before it runs the script that replies, so after a successful
  // ping the request is there to read.
  ASSERT_EQ(server.requests().size(), 1u);
  // The body is 1 + 2 + 1 + 9 + 2 + 1 = 16 bytes, which fits one length byte. The status request
  // after it is a packet of length 1 that holds only id 0.
  EXPECT_EQ(server.requests()[0], varint_bytes(static_cast<uint32_t>(handshake.size())) + handshake + "\x01\x00"s);
}

TEST_F(PingTest, ALongHostTakesTwoLengthBytesInTheHandshake) {
  // 196 + 4 makes 200 characters, above the 127 that one VarInt byte can hold. 200 is written C8
  // 01: 72 + 1 * 128.
  const std::string host = std::string(196, 'a') + ".com";
  platform::ServerNetworkOverrides overrides;
  // The fixture's network doesn't know this name, so the case maps it in a network of its own.
  overrides.hosts[host] = "127.0.0.1";
  const platform::SystemServerNetwork long_names(overrides);
  const Servers pinging{clock, long_names};
  StatusServer server(sends(status_reply(kStatus)));
  ASSERT_TRUE(ping_server(pinging, address_of(server, host)).ok());
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string request = server.requests()[0];
  // Body: id, protocol (2), host length (2), host, port (2), next state.
  EXPECT_EQ(request.substr(0, 7), "\xD0\x01\x00\xFF\x05\xC8\x01"s);
  // The host starts after 2 bytes of packet length, 1 of id, 2 of protocol and 2 of host length.
  EXPECT_EQ(request.substr(7, 200), host);
  // The prefix, the body of 1 + 2 + 2 + 200 + 2 + 1 = 208 bytes (D0 01), and the status request.
  EXPECT_EQ(request.size(), 2u + 208u + 2u);
}

// One scripted reply and its outcome. A null message means the ping must succeed, and then only
// the listed fields are compared.
struct ReplyCase {
  const char* label;
  std::string bytes;
  json expected;                  // the fields that must match, when it succeeds
  const char* message = nullptr;  // when it fails
};

TEST_F(PingTest, RepliesAreReadAsScripted) {
  const std::string png = "data:image/png;base64,";
  // Takes JSON rather than text, so that a case can pass a favicon of the wrong type.
  const auto with_favicon = [](const json& favicon) {
    json status = json::parse(kStatus);
    status["favicon"] = favicon;
    return status_reply(status.dump());
  };
  // Balanced brackets are well-formed JSON, so it is the nesting that has to bring the refusal.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // A bad favicon or a missing field only gives null, and the ping still succeeds. The bare
  // lengths 0 and 2,097,153 are followed by a close, yet count as invalid, so the length is judged
  // before the body is awaited. "String past the packet" announces 9 bytes where 2 remain. "Closed
  // inside the packet" announces 16 and sends 6.
  const ReplyCase cases[] = {
      {"formatting codes", status_reply(R"({"description":"\u00a7aHello \u00a7rworld"})"), {{"motd", "Hello world"}}},
      {"no players",
       status_reply(R"({"version":{"name":"x","protocol":1}})"),
       {{"online", true}, {"players", nullptr}, {"max", nullptr}, {"motd", ""}}},
      {"favicon of 199,999 bytes",
       with_favicon(png + std::string(199'999 - png.size(), 'A')),
       {{"favicon", png + std::string(199'999 - png.size(), 'A')}}},
      {"favicon of 200,000 bytes", with_favicon(png + std::string(200'000 - png.size(), 'A')), {{"favicon", nullptr}}},
      {"JPEG favicon", with_favicon("data:image/jpeg;base64,AAAA"), {{"favicon", nullptr}}},
      {"favicon not text", with_favicon(json::object()), {{"favicon", nullptr}}},
      {"packet id 1", "\x03\x01\x01{"s, {}, "The server sent an invalid reply."},
      {"length 0", "\x00"s, {}, kInvalidReply},
      {"length 2,097,153", varint_bytes(2'097'153), {}, kInvalidReply},
      {"fifth length byte with its top bit", "\x80\x80\x80\x80\x80"s, {}, kInvalidReply},
      {"string past the packet", "\x04\x00\x09{}"s, {}, kInvalidReply},
      {"bad JSON", status_reply("{\"players\":"), {}, kInvalidReply},
      {"100,000 levels of JSON", status_reply(deep), {}, kInvalidReply},
      {"closed at once", "", {}, "The server closed the connection."},
      {"closed inside the length", "\x80"s, {}, kConnectionClosed},
      {"closed inside the packet", "\x10\x00\x0E{\"a\""s, {}, kConnectionClosed},
  };
  for (const ReplyCase& c : cases) {
    StatusServer server(sends(c.bytes));
    const Result<json> result = ping(address_of(server));
    if (c.message == nullptr) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(result->at(key), value) << c.label << " " << key;
    } else {
      // The dump is cut because a reply that wrongly succeeds may carry a favicon of nearly
      // 200,000 bytes.
      ASSERT_FALSE(result.ok()) << c.label << ": " << result->dump().substr(0, 200);
      EXPECT_EQ(result.error(), c.message) << c.label;
    }
  }
}

TEST_F(PingTest, ASilentServerIsCutOffByTheReadLimit) {
  StatusServer server(StatusServer::hold);
  const auto start = std::chrono::steady_clock::now();
  // Nothing is ever sent, so the 1 s limit of the first read runs out before the 1.5 s for the
  // whole exchange.
  const Result<json> result = ping_with_short_limits(address_of(server));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kConnectionClosed);
  // The lower bound shows that the ping waited for its limit and didn't fail at once for another
  // reason.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

TEST_F(PingTest, ATrickleWithinEachReadLimitIsCutOffByTheTotalDeadline) {
  // A valid reply, a byte every 200 ms: every read is well inside its limit, and the whole reply
  // would take about 20 s.
  const std::string reply = status_reply(R"({"description":"a reply that takes long","players":{}})");
  // The script refers to the reply above. That is declared before the server, so it is still there
  // while the server's destructor joins the threads that send it.
  StatusServer server([&](platform::LoopbackConnection& connection, StatusServer& self) {
    StatusServer::trickle(connection, self, reply, milliseconds(200));
  });
  const auto start = std::chrono::steady_clock::now();
  const Result<json> result = ping_with_short_limits(address_of(server));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.ok()) << result->dump();
  EXPECT_EQ(result.error(), kConnectionClosed);
  // Bytes keep arriving, so only the total deadline can end this ping. The upper bound leaves room
  // for a slow machine and still shows that the whole reply wasn't awaited.
  EXPECT_GE(took, milliseconds(1500));
  EXPECT_LT(took, milliseconds(10'000));
}

TEST_F(PingTest, AddressesThatCannotBeReached) {
  std::optional<uint16_t> closed_port;
  {
    // The server takes a free port and gives it up at the end of the block, which leaves a port
    // where nothing listens.
    const StatusServer gone(StatusServer::hold);
    closed_port = gone.port();
  }
  const Result<json> refused = ping("localhost:" + std::to_string(*closed_port));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The server didn't answer.");

  // No override has this name, and .invalid is reserved so that it never resolves.
  const Result<json> unknown = ping("x.invalid");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), kNotFound);

  // Port 0 already fails as an address, with a message other than the one for a name that isn't
  // found.
  const Result<json> unparsed = ping("h:0");
  ASSERT_FALSE(unparsed.ok());
  EXPECT_EQ(unparsed.error(), kAddressMessage);
}

TEST_F(PingTest, PingsAtMostEightAtOnceAndKeysEachResultByItsText) {
  // Every connection is held until eight are open at one time, then a little longer: more
  // workers than eight would open more.
  StatusServer server([](platform::LoopbackConnection& connection, StatusServer& self) {
    // The wait looks at the peak, which never falls, so connections after the first eight pass at
    // once. The limit keeps the case from hanging if fewer than eight ever open.
    self.wait_until_open_at_once(8, milliseconds(20'000));
    std::this_thread::sleep_for(milliseconds(100));
    connection.write_all(status_reply(kStatus));
  });
  std::vector<std::string> addresses;
  for (int i = 0; i < 20; ++i) addresses.push_back(address_of(server, "s" + std::to_string(i)));
  const CountingNetwork counting(network);
  const Servers pinging{clock, counting};
  const Result<json> results = ping_servers(pinging, addresses);
  ASSERT_TRUE(results.ok()) << results.error();
  // Counted on the client's side because the server lowers its own count only when its thread is
  // done. A worker could have its next connection open by then, and the server would see nine.
  EXPECT_EQ(counting.most_alive(), 8);
  ASSERT_EQ(results->size(), 20u);
  for (const std::string& address : addresses) {
    // The key is the address as given, port included, although all twenty lead to the same server.
    const json& result = results->at(address);
    EXPECT_EQ(result.at("online"), true) << address << ": " << result.dump();
    EXPECT_TRUE(parse_rfc3339(result.at("checked").get<std::string>())) << result.dump();
  }
}

TEST_F(PingTest, TakesTheFirstSixtyAddressesAndStampsFailuresToo) {
  std::optional<uint16_t> closed_port;
  {
    const StatusServer gone(StatusServer::hold);
    closed_port = gone.port();
  }
  std::vector<std::string> addresses;
  // One address more than is taken: s0 to s59 are pinged and s60, at index 60, is left out.
  for (int i = 0; i < 61; ++i) addresses.push_back("s" + std::to_string(i) + ":" + std::to_string(*closed_port));
  const Result<json> results = ping_servers(servers, addresses);
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_EQ(results->size(), 60u);
  EXPECT_FALSE(results->contains(addresses[60]));
  const json& first = results->at(addresses[0]);
  EXPECT_EQ(first.at("error"), kNoAnswer);
  EXPECT_EQ(first.at("online"), false);
  EXPECT_TRUE(parse_rfc3339(first.at("checked").get<std::string>())) << first.dump();
  // A failure has just error, online and checked, without the status fields as nulls.
  EXPECT_EQ(first.size(), 3u) << first.dump();

  // No addresses give an empty object, not null and not a failure.
  const Result<json> none = ping_servers(servers, {});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, json::object());
}

// A network that faults, as no real one does.
class FaultingNetwork final : public platform::ServerNetwork {
 public:
  // No SRV record, so the ping goes on to resolve, where the fault waits.
  std::optional<platform::SrvRecord> lookup_srv(const std::string&) const override { return std::nullopt; }
  Result<platform::SocketAddress> resolve(const std::string&, uint16_t) const override {
    // Thrown rather than returned, since a returned failure would be an ordinary result for the
    // address.
    throw std::logic_error("resolve fault");
  }
  Result<std::unique_ptr<platform::ServerConnection>> connect(const platform::SocketAddress&, milliseconds,
                                                              milliseconds) const override {
    // Not reached, because connect needs an address that resolve never gives.
    return fail("unused");
  }
};

// A worker handles the failures a ping answers; a fault in one ends the program as on any other
// thread rather than leaving its address quietly without a result.
TEST(PingServersDeathTest, AFaultInAWorkerIsNotHidden) {
  // This style starts the test program anew for the death check instead of going on in a forked
  // copy, which matters because the code under test starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const platform::SystemClock clock;
  const FaultingNetwork faulting;
  const Servers servers{clock, faulting};
  // An exception that leaves a thread's function calls std::terminate. The pattern is matched
  // against the error output, where the runtime prints the exception's text.
  EXPECT_DEATH((void)ping_servers(servers, {"s1"}), "resolve fault");
}

}  // namespace
}  // namespace tolm::servers
