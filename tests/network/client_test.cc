/*
 * Sends requests through SharedClient and HttpsClient to fake HTTPS services on this machine and
 * checks both the client's result and the server's log. The connection seam decides where a
 * connection goes and which authority is trusted, and building a FakeServices makes it the
 * receiver of the requests that follow. The fixture scripts one small JSON reply, which fetch()
 * asks for through the shared client. Tests on uploads and redirects build a client of their own
 * instead. The last test uses no fixture, because it needs a process without fake services.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "network/network.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/network_seam.h"

namespace tolm::network {
namespace {
// The same text is expected when the certificate isn't trusted and when no connection can be made.
constexpr const char* kClientOffline = "You're offline, or the service is unavailable. Retry when connected.";
using std::chrono::milliseconds;
using testing::FakeServices;
using testing::FakeSleeper;
using testing::LoggedRequest;
using testing::Reply;
using Json = nlohmann::json;

const std::string kLoaderUrl = "https://meta.fabricmc.net/v2/versions/loader";

// The client is declared last, so it is destroyed first and lets go of its connections while the
// server and the sleeper still exist.
class SharedHttps : public ::testing::Test {
 protected:
  void SetUp() override { services.on("meta.fabricmc.net", "/v2/versions/loader", {Reply::text(200, "[1]")}); }
  Result<Json> fetch() { return fetch_json(shared, kLoaderUrl, std::nullopt, {}); }

  FakeServices services;
  FakeSleeper sleeper;
  // Limits far above what a loaded machine needs: no case but the one on time-outs waits long.
  SharedClient shared{sleeper, Timeouts{std::chrono::seconds(30), std::chrono::seconds(60)}};
};

// Requests on the same connection collapse into one entry: five requests over one connection give
// a set of size 1.
std::set<int> connections_of(const std::vector<LoggedRequest>& log) {
  std::set<int> ports;
  for (const LoggedRequest& request : log) ports.insert(request.connection);
  return ports;
}

TEST_F(SharedHttps, SequentialRequestsReuseOneConnection) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(fetch().ok());
  EXPECT_EQ(connections_of(services.requests()).size(), 1u);
}

TEST_F(SharedHttps, ManyThreadsShareTheClientAndItsPool) {
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Workers only count, and the test thread does the checking. The counter is atomic because
    // eight threads raise it at once.
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (fetch().ok()) ++succeeded;
      }
    });
  }
  // All threads must be done before the count and the log are read, and before the locals they
  // capture by reference go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), kThreads * kEach);
  // Connections are parked and taken again, never opened per request.
  EXPECT_LE(connections_of(services.requests()).size(), static_cast<size_t>(kThreads));
}

TEST_F(SharedHttps, TheLimitIsPerWaitNotPerTransfer) {
  // Two waits, each well within the limit, that together exceed it.
  SharedClient limited(sleeper, Timeouts{std::chrono::seconds(30), milliseconds(3000)});
  // The quotes make the body a valid JSON string of 200,002 bytes, so the pause at byte 100,000
  // falls in the middle of it. The two waits of 2000 ms add up to 4000 ms, against a limit of 3000
  // ms.
  Reply slow = Reply::text(200, "\"" + std::string(200'000, 'x') + "\"");
  slow.delay = milliseconds(2000);
  slow.pause_at = 100'000;
  slow.pause = milliseconds(2000);
  services.on("meta.fabricmc.net", "/slow", {slow});
  const Result<Json> value = fetch_json(limited, "https://meta.fabricmc.net/slow", std::nullopt, {});
  ASSERT_TRUE(value.ok()) << value.error();

  slow.delay = milliseconds(0);
  // Now a single wait of 20 s exceeds the limit. It comes after half the body has arrived, so the
  // error is the time-out text and not the offline message.
  slow.pause = milliseconds(20'000);
  services.on("meta.fabricmc.net", "/stalled", {slow});
  const Result<Json> stalled = fetch_json(limited, "https://meta.fabricmc.net/stalled", std::nullopt, {});
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(), "Timeout was reached");
}

TEST_F(SharedHttps, OnlyTheTrustedRootsVerifyTheServer) {
  ASSERT_TRUE(fetch().ok());
  {
    FakeServices other;
    // Connections still go to the first server, but only the other server's authority is trusted.
    // This has to be set after `other` is built, as building it redirects the connections.
    testing::set_connection_seam(network::ConnectionSeam{services.seam().connect_to, other.ca_file().string()});
    // A new client has no parked connection that was verified earlier, so it must go through the
    // handshake under the changed roots.
    SharedClient client(sleeper);
    EXPECT_EQ(fetch_json(client, kLoaderUrl, std::nullopt, {}).error(), kClientOffline);
  }
  // Without a test authority the built-in roots decide, and they do not know the test leaf.
  testing::set_connection_seam(network::ConnectionSeam{services.seam().connect_to, ""});
  SharedClient client(sleeper);
  EXPECT_EQ(fetch_json(client, kLoaderUrl, std::nullopt, {}).error(), kClientOffline);
  // Only the first fetch was logged: when the handshake fails, no HTTP request is sent.
  EXPECT_EQ(services.requests().size(), 1u);
}

TEST_F(SharedHttps, ACustomClientKeepsItsOwnRules) {
  services.on("meta.fabricmc.net", "/feed", {Reply::redirect(302, "/feed2")});
  services.on("meta.fabricmc.net", "/feed2", {Reply::redirect(302, "https://maven.fabricmc.net/feed3")});
  ClientOptions options;
  // One redirect on its own host, nothing beyond it.
  options.redirect_policy = [](const Url& target, const std::vector<std::string>& visited) -> Status {
    // The step to /feed2 passes. The step to maven.fabricmc.net fails on its host, before a
    // request is made, so the log holds two entries.
    if (target.host() == "meta.fabricmc.net" && visited.size() <= 2) return ok_status();
    return fail("Disallowed feed redirect");
  };
  const Result<HttpsClient> client = HttpsClient::build(options);
  ASSERT_TRUE(client.ok());
  const Result<Response> response = client->send(Url::parse("https://meta.fabricmc.net/feed").value(), Request{});
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "Disallowed feed redirect");
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 2u);
  // Default options name no user agent, and the client must not add one of its own.
  EXPECT_EQ(log[0].header("User-Agent"), std::nullopt);
}

// Sends one request to the fake's "/upload" and answers what the fake received.
LoggedRequest send_upload(FakeServices& services, const Request& request) {
  services.on("meta.fabricmc.net", "/upload", {Reply::text(204, "")});
  const Result<HttpsClient> client = HttpsClient::build(ClientOptions{});
  EXPECT_TRUE(client.ok());
  const Result<Response> response = client->send(Url::parse("https://meta.fabricmc.net/upload").value(), request);
  EXPECT_TRUE(response.ok()) << response.error();
  const std::vector<LoggedRequest> log = services.requests();
  EXPECT_EQ(log.size(), 1u);
  // The checks above are expectations, which don't leave the function, so an empty log can get
  // this far. It gives an empty request rather than a read from an empty vector.
  return log.empty() ? LoggedRequest{} : log.back();
}

TEST_F(SharedHttps, PutAndDeleteGoOutWithTheirMethodAndBody) {
  Request put;
  put.method = Method::kPut;
  put.body = R"({"capeId":"a"})";
  put.content_type = "application/json";
  const LoggedRequest sent_put = send_upload(services, put);
  EXPECT_EQ(sent_put.method, "PUT");
  EXPECT_EQ(sent_put.body, R"({"capeId":"a"})");
  EXPECT_EQ(sent_put.header("Content-Type"), "application/json");

  // Takes over the host for the DELETE. The first server already holds the PUT in its log, and
  // send_upload expects a log of exactly one request.
  FakeServices fresh;
  Request removal;
  removal.method = Method::kDelete;
  const LoggedRequest sent_delete = send_upload(fresh, removal);
  EXPECT_EQ(sent_delete.method, "DELETE");
  EXPECT_EQ(sent_delete.body, "");
}

TEST_F(SharedHttps, AMultipartBodyKeepsItsPartsInOrder) {
  Request request;
  request.method = Method::kPost;
  // A part without a file name and type must go out without those headers. The length of 7 is
  // given because the bytes contain a zero, which would otherwise end the string after "PNG".
  request.parts = {FormPart{"variant", "slim", "", ""},
                   FormPart{"file", std::string("\x89PNG\0\r\n", 7), "tolm-skin.png", "image/png"}};
  const LoggedRequest sent = send_upload(services, request);
  EXPECT_EQ(sent.method, "POST");
  const std::string type = sent.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  // The client picks the boundary, so it is read from the header. Each part starts with "--" and
  // the boundary, and the end mark adds another "--".
  const std::string boundary = "--" + type.substr(prefix.size());
  const std::string expected =
      boundary + "\r\n" + "Content-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"file\"; filename=\"tolm-skin.png\"\r\n" +
      "Content-Type: image/png\r\n\r\n" + std::string("\x89PNG\0\r\n", 7) + "\r\n" + boundary + "--\r\n";
  EXPECT_EQ(sent.body, expected);
}

TEST_F(SharedHttps, APartWhoseTypeCannotBeSetSendsNothing) {
  services.on("meta.fabricmc.net", "/upload", {Reply::text(204, "")});
  const Result<HttpsClient> client = HttpsClient::build(ClientOptions{});
  ASSERT_TRUE(client.ok());
  Request request;
  request.method = Method::kPost;
  // The line break in the type would start a header of its own inside the part. The whole upload
  // is given up before anything is sent.
  request.parts = {FormPart{"file", "x", "a.png", "image/png\r\nX-Evil: 1"}};
  const Result<Response> response = client->send(Url::parse("https://meta.fabricmc.net/upload").value(), request);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "Could not prepare upload.");
  EXPECT_TRUE(services.requests().empty());
}

TEST(ConnectionSeam, WithoutFakeServicesNothingLeavesTheMachine) {
  FakeSleeper sleeper;
  SharedClient shared(sleeper);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch_json(shared, kLoaderUrl, std::nullopt, {}).error(), kClientOffline);
  // The failure must come quickly, not after a time-out has run out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tolm::network
