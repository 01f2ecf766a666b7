#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "network/network.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"

namespace tolm::network {
namespace {
constexpr const char* kOffline = "You're offline, or the service is unavailable. Retry when connected.";
using std::chrono::milliseconds;
using testing::FakeServices;
using testing::FakeSleeper;
using testing::LoggedRequest;
using testing::Reply;
using Json = nlohmann::json;

constexpr const char* kMojang = "piston-meta.mojang.com";
constexpr const char* kManifest = "/mc/game/version_manifest_v2.json";
const std::string kManifestUrl = std::string("https://") + kMojang + kManifest;

Reply with_header(Reply reply, std::string name, std::string value) {
  reply.headers.emplace_back(std::move(name), std::move(value));
  return reply;
}

// Limits far above what a loaded machine needs, for the cases where no time-out is meant.
constexpr Timeouts kPatient{std::chrono::seconds(30), std::chrono::seconds(60)};
// A response wait short enough for a test to outlast.
constexpr Timeouts kImpatient{std::chrono::seconds(30), milliseconds(1000)};

class Fetch : public ::testing::Test {
 protected:
  FakeServices services;
  FakeSleeper sleeper;
  SharedClient shared{sleeper, kPatient};
};

TEST_F(Fetch, GetSendsTheUserAgentAndTheHeadersInOrder) {
  services.on("api.curseforge.com", "/v1/games/432", {Reply::text(200, R"({"data":{"id":432}})")});
  const Result<Json> value = fetch_json(shared, "https://api.curseforge.com/v1/games/432", std::nullopt,
                                        {{"x-api-key", "k-123"}, {"Accept", "application/json"}});
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ((*value)["data"]["id"], 432);
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].header("User-Agent"), "TOLM/1.9.0 (Minecraft Java launcher)");
  EXPECT_EQ(log[0].header("x-api-key"), "k-123");
  EXPECT_EQ(log[0].header("Accept"), "application/json");
  EXPECT_EQ(log[0].body, "");
}

TEST_F(Fetch, ABodyIsPostedOnceAsCompactJson) {
  services.on("api.modrinth.com", "/v2/version_files", {Reply::text(200, "[]")});
  const Json body = {{"hashes", {"ab", "cd"}}, {"algorithm", "sha1"}};
  ASSERT_TRUE(fetch_json(shared, "https://api.modrinth.com/v2/version_files", body, {}).ok());
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].body, R"({"algorithm":"sha1","hashes":["ab","cd"]})");
}

TEST_F(Fetch, RetriesAndStatusMessages) {
  const Reply ok = Reply::text(200, R"({"latest":{}})");
  struct Case {
    const char* name;
    std::string host;
    std::optional<Json> body;
    std::vector<Reply> replies;
    const char* error;  // nullptr: the value of `ok`
    size_t requests;
    std::vector<int64_t> waits_ms;
  } cases[] = {
      {"two 503s, then 200",
       kMojang,
       std::nullopt,
       {Reply::text(503, ""), Reply::text(503, ""), ok},
       nullptr,
       3,
       {600, 1200}},
      {"three 503s",
       kMojang,
       std::nullopt,
       {Reply::text(503, "")},
       "Mojang is having trouble (HTTP 503). Try again in a few minutes.",
       3,
       {600, 1200}},
      {"retry-after 120",
       kMojang,
       std::nullopt,
       {with_header(Reply::text(429, ""), "Retry-After", "120"), ok},
       nullptr,
       2,
       {5000}},
      {"retry-after 0",
       kMojang,
       std::nullopt,
       {with_header(Reply::text(429, ""), "Retry-After", "0"), ok},
       nullptr,
       2,
       {0}},
      {"retry-after as a date",
       kMojang,
       std::nullopt,
       {with_header(Reply::text(429, ""), "Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"), ok},
       nullptr,
       2,
       {600}},
      {"502, 504, then 429",
       "api.modrinth.com",
       std::nullopt,
       {Reply::text(502, ""), Reply::text(504, ""), Reply::text(429, "")},
       "Modrinth is limiting requests right now. Wait a minute, then try again.",
       3,
       {600, 1200}},
      {"a POST answered 503",
       "api.modrinth.com",
       Json::object(),
       {Reply::text(503, "")},
       "Modrinth is having trouble (HTTP 503). Try again in a few minutes.",
       1,
       {}},
      {"500",
       "api.adoptium.net",
       std::nullopt,
       {Reply::text(500, "")},
       "Adoptium is having trouble (HTTP 500). Try again in a few minutes.",
       1,
       {}},
      {"404 from Modrinth",
       "api.modrinth.com",
       std::nullopt,
       {Reply::text(404, "{}")},
       "Modrinth doesn't have that (HTTP 404). It may have been removed.",
       1,
       {}},
      {"403 from Maven Central",
       "repo1.maven.org",
       std::nullopt,
       {Reply::text(403, "")},
       "The service refused the request (HTTP 403). If it uses an API key, check it in Settings \u203A Integrations.",
       1,
       {}},
      {"401 from CurseForge",
       "api.curseforge.com",
       std::nullopt,
       {Reply::text(401, "")},
       "CurseForge refused the request (HTTP 401). If it uses an API key, check it in Settings \u203A Integrations.",
       1,
       {}},
      {"418", "meta.fabricmc.net", std::nullopt, {Reply::text(418, "")}, "Fabric returned HTTP 418.", 1, {}},
      {"a redirect without Location",
       "meta.quiltmc.org",
       std::nullopt,
       {Reply::text(302, "")},
       "Quilt returned HTTP 302.",
       1,
       {}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSleeper waits;
    SharedClient client(waits);
    const std::string path = "/case" + std::to_string(++number);
    services.on(c.host, path, c.replies);
    const Result<Json> value = fetch_json(client, "https://" + c.host + path, c.body, {});
    if (c.error == nullptr) {
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(*value, Json::parse(ok.body));
    } else {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.error);
    }
    EXPECT_EQ(services.requests(c.host, path).size(), c.requests);
    EXPECT_EQ(waits.waits_ms(), c.waits_ms);
  }
}

TEST_F(Fetch, BodyBounds) {
  const std::string largest = "\"" + std::string(kMetadataLimit - 2, 'a') + "\"";
  struct Case {
    const char* name;
    Reply reply;
    const char* error;  // nullptr: parsed
  } cases[] = {
      {"exactly 32 MiB", Reply::text(200, largest), nullptr},
      {"one byte more", Reply::text(200, largest + " "), "Metadata exceeds size limit."},
      {"one byte more, without a declared length",
       [&] {
         Reply r = Reply::text(200, largest + " ");
         r.chunked = true;
         return r;
       }(),
       "Metadata exceeds size limit."},
      {"empty", Reply::text(200, ""), "Invalid service metadata."},
      {"not JSON", Reply::text(200, "<html>"), "Invalid service metadata."},
      {"two documents", Reply::text(200, "{} {}"), "Invalid service metadata."},
      {"cut short",
       [] {
         Reply r = Reply::text(200, "{\"a\":");
         r.declared_length = 100;
         return r;
       }(),
       "Transferred a partial file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.on(kMojang, kManifest, {c.reply});
    const Result<Json> value = fetch_json(shared, kManifestUrl, std::nullopt, {});
    if (c.error == nullptr) {
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(value->get<std::string>().size(), kMetadataLimit - 2);
    } else {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.error);
    }
  }
}

TEST(ParseJsonBody, OneDocumentOrInvalidMetadata) {
  EXPECT_EQ(*parse_json_body(R"({"a":[1]})"), Json::parse(R"({"a":[1]})"));
  for (const char* text : {"", "{} {}", "<html>", "{\"a\":"}) {
    EXPECT_EQ(parse_json_body(text).error(), "Invalid service metadata.") << text;
  }
}

TEST_F(Fetch, RefusedUrlsSendNothing) {
  for (const char* url :
       {"http://piston-meta.mojang.com/mc/game/version_manifest_v2.json", "https://evil.example/x.json",
        "https://piston-meta.mojang.com:8443/x.json", "https://piston-meta.mojang.com\\@evil.example/x.json"}) {
    const Result<Json> value = fetch_json(shared, url, std::nullopt, {});
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "This download host is not allowed.") << url;
  }
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(Fetch, RedirectsAreFollowedToAllowedHostsOnly) {
  const std::string offline = kOffline;
  struct Case {
    const char* name;
    std::string location;
    bool follows;
  } cases[] = {
      {"to another allowed host", "https://launchermeta.mojang.com/final.json", true},
      {"relative", "/final.json", true},
      {"outside the list", "https://evil.example/final.json", false},
      {"plain http", "http://launchermeta.mojang.com/final.json", false},
      {"a trailing dot", "https://launchermeta.mojang.com./final.json", false},
      {"a backslash", "https://evil.example\\@launchermeta.mojang.com/final.json", false},
  };
  services.on(kMojang, "/final.json", {Reply::text(200, "1")});
  services.on("launchermeta.mojang.com", "/final.json", {Reply::text(200, "2")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.on(kMojang, "/start.json", {Reply::redirect(302, c.location)});
    const size_t before = services.requests().size();
    const Result<Json> value = fetch_json(shared, std::string("https://") + kMojang + "/start.json", std::nullopt, {});
    if (c.follows) {
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(services.requests().size(), before + 2);
    } else {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), offline);
      EXPECT_EQ(services.requests().size(), before + 1);
    }
  }
}

TEST_F(Fetch, TheSixthRedirectIsRefused) {
  for (int i = 0; i < 6; ++i) {
    services.on(kMojang, "/hop" + std::to_string(i), {Reply::redirect(301, "/hop" + std::to_string(i + 1))});
  }
  services.on(kMojang, "/hop5", {Reply::text(200, "5")});
  EXPECT_EQ(*fetch_json(shared, std::string("https://") + kMojang + "/hop0", std::nullopt, {}), 5);

  services.on(kMojang, "/hop5", {Reply::redirect(301, "/hop6")});
  services.on(kMojang, "/hop6", {Reply::text(200, "6")});
  const Result<Json> value = fetch_json(shared, std::string("https://") + kMojang + "/hop0", std::nullopt, {});
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), kOffline);
  EXPECT_TRUE(services.requests(kMojang, "/hop6").empty());
}

TEST_F(Fetch, LeavingTheHostDropsTheCallersHeaders) {
  services.on("api.curseforge.com", "/v1/a", {Reply::redirect(302, "/v1/b")});
  services.on("api.curseforge.com", "/v1/b", {Reply::redirect(302, "https://edge.forgecdn.net/c")});
  services.on("edge.forgecdn.net", "/c", {Reply::redirect(302, "https://api.curseforge.com/v1/d")});
  services.on("api.curseforge.com", "/v1/d", {Reply::text(200, "{}")});
  ASSERT_TRUE(fetch_json(shared, "https://api.curseforge.com/v1/a", std::nullopt, {{"x-api-key", "secret"}}).ok());
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].header("x-api-key"), "secret");
  EXPECT_EQ(log[1].header("x-api-key"), "secret");
  EXPECT_EQ(log[2].header("x-api-key"), std::nullopt);
  EXPECT_EQ(log[3].header("x-api-key"), std::nullopt);  // once dropped, never restored
  for (const LoggedRequest& request : log) EXPECT_TRUE(request.header("User-Agent"));
}

TEST_F(Fetch, RedirectsKeepTheMethodsOfHttp) {
  struct Case {
    int status;
    const char* method_after;
    bool body_after;
  } cases[] = {{301, "GET", false}, {302, "GET", false}, {303, "GET", false}, {307, "POST", true}, {308, "POST", true}};
  services.on("api.modrinth.com", "/v2/b", {Reply::text(200, "{}")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    services.on("api.modrinth.com", "/v2/a", {Reply::redirect(c.status, "/v2/b")});
    ASSERT_TRUE(fetch_json(shared, "https://api.modrinth.com/v2/a", Json{{"k", 1}}, {}).ok());
    const std::vector<LoggedRequest> log = services.requests();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().method, c.method_after);
    EXPECT_EQ(log.back().body, c.body_after ? R"({"k":1})" : "");
  }
}

TEST_F(Fetch, TransportFailuresAreOfflineAndNotRetried) {
  Reply slow = Reply::text(200, "{}");
  slow.delay = milliseconds(10'000);
  services.on(kMojang, kManifest, {slow});
  SharedClient impatient(sleeper, kImpatient);
  const Result<Json> value = fetch_json(impatient, kManifestUrl, std::nullopt, {});
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), kOffline);
  EXPECT_EQ(services.requests().size(), 1u);
  EXPECT_TRUE(sleeper.waits_ms().empty());

  const Result<Json> injected = fetch_json(shared, kManifestUrl, std::nullopt, {{"x-api-key", "a\r\nHost: evil"}});
  ASSERT_FALSE(injected.ok());
  EXPECT_EQ(injected.error(), kOffline);
  EXPECT_EQ(services.requests().size(), 1u);
}

TEST_F(Fetch, ChecksumTable) {
  const std::string largest = std::string(kChecksumLimit - 3, 'f') + " \r\n";
  struct Case {
    const char* name;
    Reply reply;
    const char* result;  // the body, or the message
    bool ok;
  };
  const auto chunked = [](std::string body) {
    Reply r = Reply::text(200, std::move(body));
    r.chunked = true;
    return r;
  };
  const auto declared = [](uint64_t length) {
    Reply r = Reply::text(200, "abc");
    r.declared_length = length;
    return r;
  };
  const Case cases[] = {
      {"4096 bytes, as sent", Reply::text(200, largest), largest.c_str(), true},
      {"4097 bytes", Reply::text(200, largest + "x"), "Oversized checksum.", false},
      {"4097 bytes, without a declared length", chunked(largest + "x"), "Oversized checksum.", false},
      {"a declared length of 5000", declared(5000), "Oversized checksum.", false},
      {"cut short", declared(40), "Transferred a partial file", false},
      {"404", Reply::text(404, "not here"), "Checksum unavailable.", false},
      {"503, not retried", Reply::text(503, ""), "Checksum unavailable.", false},
      {"304 is read", Reply::text(304, ""), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.on("maven.fabricmc.net", "/a.jar.sha1", {c.reply});
    const Result<std::string> text = fetch_checksum(shared, "https://maven.fabricmc.net/a.jar.sha1");
    EXPECT_EQ(text.ok(), c.ok);
    EXPECT_EQ(text.ok() ? *text : text.error(), c.result);
  }
  EXPECT_EQ(services.requests().size(), std::size(cases));
  EXPECT_EQ(fetch_checksum(shared, "https://maven.example.org/a.jar.sha1").error(), "Host not allowed.");
  Reply slow = Reply::text(200, "abc");
  slow.delay = milliseconds(10'000);
  services.on("maven.fabricmc.net", "/slow.sha1", {slow});
  SharedClient impatient(sleeper, kImpatient);
  EXPECT_EQ(fetch_checksum(impatient, "https://maven.fabricmc.net/slow.sha1").error(), "Network unavailable.");
}

TEST_F(Fetch, ContentLengthCountsOnlyFromA2xxAnswer) {
  const auto sized = [](int status, uint64_t length) {
    Reply r = Reply::text(status, "");
    r.declared_length = length;
    return r;
  };
  services.on("libraries.minecraft.net", "/ok.jar", {sized(200, 123'456)});
  services.on("libraries.minecraft.net", "/moved.jar", {Reply::redirect(302, "/ok.jar")});
  services.on("libraries.minecraft.net", "/missing.jar", {sized(404, 9)});
  EXPECT_EQ(fetch_content_length(shared, "https://libraries.minecraft.net/ok.jar"), 123'456u);
  EXPECT_EQ(fetch_content_length(shared, "https://libraries.minecraft.net/moved.jar"), 123'456u);
  EXPECT_EQ(fetch_content_length(shared, "https://libraries.minecraft.net/missing.jar"), std::nullopt);
  EXPECT_EQ(fetch_content_length(shared, "https://evil.example/ok.jar"), std::nullopt);
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 4u);
  for (const LoggedRequest& request : log) EXPECT_EQ(request.method, "HEAD");
}

}  // namespace
}  // namespace tolm::network
