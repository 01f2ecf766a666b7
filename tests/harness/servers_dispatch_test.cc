// The server list and the pings through the harness: the file the ops leave and their answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/time_text.h"
#include "harness/harness_process.h"
#include "servers/status_server.h"

namespace tolm::harness {
namespace {
using nlohmann::json;
using testing::read_file;
using testing::write_file;

constexpr const char* kDuplicate = "That server is already in your list.";
constexpr const char* kFull = "Your list holds up to 50 servers.";

class ServersHarnessTest : public HarnessTest {
 protected:
  std::filesystem::path list_file() const { return data_dir() / "servers.json"; }

  // The replies of one run, parsed.
  std::vector<json> replies(const std::vector<std::string>& arguments) {
    const ProcessRun result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<json> parsed;
    for (const std::string& line : result.lines) parsed.push_back(json::parse(line));
    return parsed;
  }

  // The addresses of the custom list of one reply.
  static std::vector<std::string> addresses(const json& reply) {
    std::vector<std::string> out;
    for (const json& entry : reply.at("ok").at("custom")) out.push_back(entry.at("address").get<std::string>());
    return out;
  }

  void write_list(int entries) {
    json list = json::array();
    for (int i = 0; i < entries; ++i) {
      list.push_back(
          {{"added", "2026-01-01T00:00:00+00:00"}, {"address", "s" + std::to_string(i) + ".test"}, {"name", "S"}});
    }
    write_file(list_file(), json{{"schema", 1}, {"servers", list}}.dump());
  }
};

TEST_F(ServersHarnessTest, AnAddWritesTheListInItsOwnForm) {
  const std::vector<json> lines = replies({"serverAdd", R"({"name":" My Server ","address":" Play.Example.ORG "})"});
  ASSERT_EQ(lines.size(), 1u);
  const json& reply = lines[0].at("ok");
  ASSERT_EQ(reply.at("custom").size(), 1u);
  const std::string added = reply.at("custom")[0].at("added").get<std::string>();
  EXPECT_TRUE(parse_rfc3339(added)) << added;
  EXPECT_TRUE(added.ends_with("+00:00")) << added;
  EXPECT_EQ(read_file(list_file()), "{\n  \"schema\": 1,\n  \"servers\": [\n    {\n      \"added\": \"" + added +
                                        "\",\n      \"address\": \"play.example.org\",\n      \"name\": \"My "
                                        "Server\"\n    }\n  ]\n}");
  EXPECT_EQ(reply.at("featured").size(), 27u);
}

TEST_F(ServersHarnessTest, TheDefaultPortIsTheSameServerAndAnotherPortIsNot) {
  const std::vector<json> lines =
      replies({"serverAdd", R"({"address":"h.test"})", "serverAdd", R"({"address":"h.test:25565"})", "serverAdd",
               R"({"address":"h.test:25566"})", "servers", "{}"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], (json{{"error", kDuplicate}}));
  EXPECT_EQ(addresses(lines[2]), (std::vector<std::string>{"h.test", "h.test:25566"}));
  EXPECT_EQ(lines[2].at("ok").at("custom")[1].at("name"), "h.test:25566");
  EXPECT_EQ(lines[3], lines[2]);
}

TEST_F(ServersHarnessTest, AFullListStillAnswersDuplicatesFirst) {
  write_list(50);
  const std::vector<json> lines =
      replies({"serverAdd", R"({"address":"S7.test"})", "serverAdd", R"({"address":"new.test"})"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (json{{"error", kDuplicate}}));
  EXPECT_EQ(lines[1], (json{{"error", kFull}}));
}

TEST_F(ServersHarnessTest, NamesAreTrimmedAndCutToFortyCharacters) {
  std::string accented;
  for (int i = 0; i < 41; ++i) accented += "\u00E9";
  const json spaces = {{"name", "   "}, {"address", "a.test"}};
  const json long_name = {{"name", std::string(41, 'n')}, {"address", "b.test"}};
  const json long_accented = {{"name", accented}, {"address", "c.test"}};
  const json not_text = {{"name", 7}, {"address", "d.test:1"}};
  const std::vector<json> lines = replies({"serverAdd", spaces.dump(), "serverAdd", long_name.dump(), "serverAdd",
                                           long_accented.dump(), "serverAdd", not_text.dump()});
  ASSERT_EQ(lines.size(), 4u);
  const json& custom = lines[3].at("ok").at("custom");
  ASSERT_EQ(custom.size(), 4u) << lines[3].dump();
  EXPECT_EQ(custom[0].at("name"), "a.test");
  EXPECT_EQ(custom[1].at("name"), std::string(40, 'n'));
  EXPECT_EQ(custom[2].at("name"), accented.substr(0, 80)) << "characters, not bytes";
  EXPECT_EQ(custom[3].at("name"), "d.test:1");
}

TEST_F(ServersHarnessTest, AddressesAreCheckedBeforeAnythingIsWritten) {
  const std::vector<json> lines = replies({"serverAdd", R"({"address":"h:0"})", "serverAdd", R"({"address":"h:"})",
                                           "serverAdd", R"({"name":"x"})", "serverRemove", "{}"});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (json{{"error", "Enter a server address like play.example.com or play.example.com:25565."}}));
  EXPECT_EQ(lines[1], (json{{"error", "The port must be a number from 1 to 65535."}}));
  EXPECT_EQ(lines[2], (json{{"error", "Missing address."}}));
  EXPECT_EQ(lines[3], (json{{"error", "Missing address."}}));
  EXPECT_FALSE(std::filesystem::exists(list_file()));
}

TEST_F(ServersHarnessTest, RemovingInOtherLetterCaseRewritesTheSameList) {
  write_file(list_file(), R"({"schema":1,"extra":"dropped","servers":[{"address":"a.test","name":"A"}]})");
  const std::vector<json> lines = replies({"serverRemove", R"({"address":"A.TEST"})"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("ok").at("custom"), json::parse(R"([{"address":"a.test","name":"A"}])"));
  EXPECT_EQ(json::parse(read_file(list_file())),
            json::parse(R"({"schema":1,"servers":[{"address":"a.test","name":"A"}]})"));

  const std::vector<json> removed = replies({"serverRemove", R"({"address":"a.test"})"});
  EXPECT_EQ(removed[0].at("ok").at("custom"), json::array());
}

TEST_F(ServersHarnessTest, AListThatIsNotAnArrayReadsEmptyAndIsKeptWhenReplaced) {
  const std::string old = R"({"schema":1,"servers":"not a list"})";
  write_file(list_file(), old);
  const std::vector<json> lines = replies({"servers", "{}", "serverAdd", R"({"address":"new.test"})"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("ok").at("custom"), json::array());
  EXPECT_EQ(addresses(lines[1]), std::vector<std::string>{"new.test"});
  EXPECT_EQ(read_file(data_dir() / "servers.json.unreadable"), old);
}

TEST_F(ServersHarnessTest, PingsResolveThroughTheHarnessMapOnly) {
  testing::StatusServer server([](platform::LoopbackConnection& connection, testing::StatusServer&) {
    connection.write_all(testing::status_reply(R"({"description":"hi","players":{"online":1,"max":2}})"));
  });
  const std::string address = "mc.test:" + std::to_string(server.port());
  const json args = {{"addresses", json::array({address, 5, "other.test:1"})}};
  const std::vector<json> lines = replies(
      {"--resolve", "mc.test:127.0.0.1", "serverPing", args.dump(), "serverPing", R"({"addresses":"mc.test"})"});
  ASSERT_EQ(lines.size(), 2u);
  const json& results = lines[0].at("ok");
  ASSERT_EQ(results.size(), 2u) << results.dump();
  EXPECT_EQ(results.at(address).at("motd"), "hi");
  EXPECT_EQ(results.at(address).at("players"), 1);
  EXPECT_EQ(results.at("other.test:1").at("error"), "Couldn't find that server.");
  EXPECT_EQ(lines[1], (json{{"error", "Missing addresses"}}));
}

}  // namespace
}  // namespace tolm::harness
