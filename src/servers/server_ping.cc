// The status ping of one address and the workers that ping a list of them.
#include "servers/server_ping.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/time_text.h"
#include "base/utf8.h"

namespace tolm::servers {
namespace {
using nlohmann::json;
using std::chrono::milliseconds;

constexpr size_t kMaxAddresses = 60;
constexpr size_t kMaxWorkers = 8;
// A VarInt carries 7 bits a byte, so 32 bits need at most 5 bytes; reading stops there even when
// the fifth byte asks for more.
constexpr size_t kMaxLengthBytes = 5;
constexpr const char* kSrvPrefix = "_minecraft._tcp.";
constexpr const char* kWorkerFailed = "Operation worker failed.";

// The host and port the handshake names: the SRV record's when the text names no port and the
// record's target passes the host rule, else the parsed ones.
ServerAddress handshake_address(const Servers& servers, std::string_view text, ServerAddress parsed) {
  // A colon means the user chose a port, so no SRV lookup may replace it. Only a bare host such as
  // "play.example.com" is looked up, as "_minecraft._tcp.play.example.com".
  if (text.find(':') != std::string_view::npos) return parsed;
  const std::optional<platform::SrvRecord> record = servers.network.lookup_srv(kSrvPrefix + parsed.host);
  if (!record) return parsed;
  std::string_view target = record->target;
  while (target.ends_with('.')) target.remove_suffix(1);
  // A target of "." alone is empty once its dots are off and fails here, which leaves the parsed
  // address in use.
  if (!is_valid_server_host(target)) return parsed;
  return ServerAddress{ascii_lower(target), record->port};
}

// Reads from a server with the I/O limit for each read and the whole exchange's deadline.
class ReplyReader {
 public:
  ReplyReader(const Servers& servers, platform::ServerConnection& connection,
              std::chrono::steady_clock::time_point deadline)
      : servers_(servers), connection_(connection), deadline_(deadline) {}

  // Fills `buffer` whole; kConnectionClosed when the stream ends, a read fails or time is up.
  Status read_exactly(char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
      // Rounded up, so that 0.4 ms left still gives a read of 1 ms; rounding down would end the
      // exchange before its deadline. With 1500 ms left and an `io` of 4000, the read gets 1500.
      const auto left = std::chrono::ceil<milliseconds>(deadline_ - servers_.clock.monotonic());
      if (left <= milliseconds::zero()) return fail(kConnectionClosed);
      const Result<size_t> count = connection_.read(buffer + got, size - got, std::min(left, servers_.limits.io));
      // A count of 0 is the end of the stream; going on would repeat the read without progress
      // until the deadline.
      if (!count.ok() || *count == 0) return fail(kConnectionClosed);
      got += *count;
    }
    return ok_status();
  }

  // The packet length, read a byte at a time so that nothing of the packet is taken with it.
  Result<uint32_t> read_length() {
    std::string bytes;
    // The loop ends at the first byte with a clear top bit: 0x80 0x01 is read as two bytes and
    // gives 128. Five bytes that all have it set go on to read_varint, which refuses them.
    while (bytes.size() < kMaxLengthBytes) {
      char byte = 0;
      TOLM_TRY(read_exactly(&byte, 1));
      bytes += byte;
      if ((static_cast<unsigned char>(byte) & 0x80) == 0) break;
    }
    size_t position = 0;
    TOLM_ASSIGN_OR_RETURN(const uint32_t length, read_varint(bytes, position));
    // Checked before ping_server sizes its buffer by this number, so a server cannot make it
    // allocate more than kMaxReplyBytes.
    if (length == 0 || length > kMaxReplyBytes) return fail(kInvalidReply);
    return length;
  }

 private:
  const Servers& servers_;
  platform::ServerConnection& connection_;
  const std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

Result<json> ping_server(const Servers& servers, std::string_view text) {
  TOLM_ASSIGN_OR_RETURN(const ServerAddress parsed, parse_server_address(text));
  const ServerAddress target = handshake_address(servers, text, parsed);
  const Result<platform::SocketAddress> resolved = servers.network.resolve(target.host, target.port);
  if (!resolved.ok()) return fail(kNotFound);

  // Started after the name lookups, so DNS time counts neither towards the latency nor against the
  // total limit.
  const auto start = servers.clock.monotonic();
  const auto deadline = start + servers.limits.total;
  Result<std::unique_ptr<platform::ServerConnection>> connected =
      servers.network.connect(*resolved, std::min(servers.limits.connect, servers.limits.total), servers.limits.io);
  if (!connected.ok()) return fail(kNoAnswer);
  // `connected` owns the connection, and the reader below keeps a reference to it, so both must
  // stay in this scope until the packet is read.
  platform::ServerConnection& connection = **connected;
  if (!connection.send_all(status_request(target.host, target.port)).ok()) return fail(kNoAnswer);

  ReplyReader reader(servers, connection, deadline);
  TOLM_ASSIGN_OR_RETURN(const uint32_t length, reader.read_length());
  std::string packet(length, '\0');
  TOLM_TRY(reader.read_exactly(packet.data(), packet.size()));
  // Taken once the whole packet is in and before it is parsed: the latency covers connect, request
  // and reply, but not the JSON work.
  const auto latency = std::chrono::duration_cast<milliseconds>(servers.clock.monotonic() - start);

  TOLM_ASSIGN_OR_RETURN(const json status, read_status_packet(packet));
  json fields = status_fields(status);
  // Clamped first, because a negative count cast to an unsigned type would turn into a huge
  // latency.
  fields["latency"] = static_cast<uint64_t>(std::max<milliseconds::rep>(latency.count(), 0));
  return fields;
}

void run_ping_worker(const Servers& servers, PingWork& work) {
  for (;;) {
    // The address is moved out so that the queue's lock is free during the ping; holding it would
    // make the workers ping one after another.
    std::string address;
    {
      const std::lock_guard lock(work.queue_lock);
      if (work.queue.empty()) return;
      address = std::move(work.queue.back());
      work.queue.pop_back();
    }
    Result<json> pinged = ping_server(servers, address);
    // A failed ping is a result like any other, so one dead server never fails the whole call.
    json result = pinged.ok() ? std::move(pinged).value() : json{{"error", pinged.error()}, {"online", false}};
    result["checked"] = format_rfc3339(servers.clock.now());
    const std::lock_guard lock(work.results_lock);
    work.results[address] = std::move(result);
  }
}

Result<json> ping_servers(const Servers& servers, const std::vector<std::string>& addresses) {
  auto work = std::make_shared<PingWork>();
  work->queue.assign(addresses.begin(), addresses.begin() + std::min(addresses.size(), kMaxAddresses));
  // Counts from 1 to 8: 3 addresses start 3 workers, 60 start 8, and an empty list starts one that
  // finds the queue empty and returns.
  const size_t count = std::min(std::max<size_t>(addresses.size(), 1), kMaxWorkers);
  std::vector<std::thread> workers;
  bool started = true;
  for (size_t i = 0; i < count && started; ++i) {
    try {
      // Each thread shares ownership of `work` but only borrows `servers`, which holds because
      // every thread is joined before this function returns.
      workers.emplace_back([&servers, work] { run_ping_worker(servers, *work); });
    } catch (const std::system_error&) {
      // The exception must not leave the function here: destroying a vector with unjoined threads
      // would terminate the program.
      started = false;
    }
  }
  if (!started) {
    const std::lock_guard lock(work->queue_lock);
    // Workers already running finish the address they hold, then find nothing more to take, so the
    // joins below wait for at most one ping each.
    work->queue.clear();
  }
  for (std::thread& worker : workers) worker.join();
  if (!started) return fail(kWorkerFailed);
  const std::lock_guard lock(work->results_lock);
  // The result is built before the lock is released, and the lock goes before `work`, which owns
  // the mutex.
  return std::move(work->results);
}

}  // namespace tolm::servers
