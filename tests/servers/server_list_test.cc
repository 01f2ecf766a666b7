// The list's own rules beyond what a run of the harness shows: overlapping changes, a file that
// cannot be read as a list, the featured servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/system_clock.h"
#include "platform/linux/system_server_network.h"
#include "servers/servers.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::servers {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

// Members are built in the order they stand: the core needs the directory's path, and the servers
// take the clock and the network. Moving them would use a member before it exists.
class ServerListTest : public ::testing::Test {
 protected:
  fs::path list_file() const { return data.path() / "servers.json"; }
  fs::path kept_file() const { return data.path() / "servers.json.unreadable"; }

  testing::TempDataDir data;
  std::shared_ptr<model::Core> core = testing::core_with_games(data.path(), {});
  platform::SystemClock clock;
  platform::SystemServerNetwork network{platform::ServerNetworkOverrides{}};
  Servers servers{clock, network};
};

TEST_F(ServerListTest, OverlappingAddsAreAllKept) {
  constexpr int kThreads = 16;
  constexpr int kEach = 3;
  // Holds the threads back until all 16 have arrived, so that their adds really overlap.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's number is captured by value because the loop goes on changing it. The rest can
    // be references, as the threads are joined before those variables end.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        const std::string address = "s" + std::to_string(t) + "-" + std::to_string(i) + ".test";
        EXPECT_TRUE(add_server(servers, *core, "", address).ok()) << address;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 16 threads with 3 distinct addresses each make 48 entries. An add that wrote over another's
  // change would leave fewer.
  EXPECT_EQ(load_servers(data.path()).size(), static_cast<size_t>(kThreads * kEach));
}

struct UnreadableCase {
  const char* label;
  std::string text;
};

TEST_F(ServerListTest, AFileThatGivesNoListIsKeptBeforeTheFirstChange) {
  // The texts fail at different depths: the JSON breaks off, "servers" has the wrong type or is
  // absent, the top level is an array, or a string holds a byte that is not UTF-8.
  const UnreadableCase cases[] = {
      {"not JSON", "{\"servers\": [ {\"address\": \"lost.test\""},
      {"servers not an array", R"({"schema":1,"servers":{"address":"lost.test"}})"},
      {"no servers", R"({"schema":1})"},
      {"an array", R"([{"address":"lost.test"}])"},
      {"not UTF-8", "{\"servers\":[\"\xFF\"]}"},
  };
  for (const UnreadableCase& c : cases) {
    write_file(list_file(), c.text);
    // A copy from earlier is already there, so the case also shows that the newest unreadable text
    // replaces it.
    write_file(kept_file(), "an older copy");
    EXPECT_EQ(load_servers(data.path()), json::array()) << c.label;
    const Result<json> added = add_server(servers, *core, "New", "new.test");
    ASSERT_TRUE(added.ok()) << c.label << ": " << added.error();
    // The list starts afresh with the new server alone; nothing is rescued from the old text.
    ASSERT_EQ(added->at("custom").size(), 1u) << c.label;
    // The copy must hold the original bytes, even those that are not valid UTF-8.
    EXPECT_EQ(read_file(kept_file()), c.text) << c.label;
    EXPECT_EQ(load_servers(data.path()).size(), 1u) << c.label;
  }

  // "[]" is valid JSON but not an object with servers, so it counts as unreadable. The address to
  // remove is not in it, yet the file is still set aside. Until then the kept file holds the last
  // case's text, so a match proves a new copy.
  write_file(list_file(), "[]");
  ASSERT_TRUE(remove_server(servers, *core, "gone.test").ok());
  EXPECT_EQ(read_file(kept_file()), "[]") << "a removal keeps the file too";
}

// The first add finds no file at all, which must not count as an unreadable one; the later changes
// read what the earlier ones wrote.
TEST_F(ServerListTest, AReadableListIsNotCopiedAside) {
  ASSERT_TRUE(add_server(servers, *core, "", "one.test").ok());
  ASSERT_TRUE(add_server(servers, *core, "", "two.test").ok());
  ASSERT_TRUE(remove_server(servers, *core, "one.test").ok());
  EXPECT_FALSE(fs::exists(kept_file()));
}

TEST_F(ServerListTest, WhenTheFileCannotBeKeptNothingIsWritten) {
  const std::string text = "not a list";
  write_file(list_file(), text);
  // A directory in the copy's place makes keeping the file fail with error 21. The add must then
  // give up before it writes, or the old text would be lost.
  fs::create_directories(kept_file());
  const Result<json> added = add_server(servers, *core, "", "new.test");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(list_file()), text);
}

TEST_F(ServerListTest, EntriesKeepTheirShapeAndRemovalMatchesTextOnly) {
  // Entries that are no object, or whose address is no string, must not break the search for
  // "b.test" and stay in the list, as does the unknown "note". At the top level it is otherwise:
  // the write sets the schema from 7 to 1 and drops "extra".
  write_file(list_file(), R"({"schema":7,"extra":true,"servers":[5,{"address":9},{"address":"a.test","note":"x"},)"
                          R"({"address":"b.test"}]})");
  const Result<json> removed = remove_server(servers, *core, "b.test");
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(removed->at("custom"), json::parse(R"([5,{"address":9},{"address":"a.test","note":"x"}])"));
  EXPECT_EQ(json::parse(read_file(list_file())),
            json::parse(R"({"schema":1,"servers":[5,{"address":9},{"address":"a.test","note":"x"}]})"));
}

TEST(FeaturedServers, AreTheTwentySevenRowsInOrder) {
  testing::TempDataDir data;
  const auto core = testing::core_with_games(data.path(), {});
  const platform::SystemClock clock;
  const platform::SystemServerNetwork network{platform::ServerNetworkOverrides{}};
  const Servers servers{clock, network};
  const Result<json> list = list_servers(servers, *core);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->at("custom"), json::array());
  const json& featured = list->at("featured");
  // The count with the first row, the last and the one before it, index 25, catches a row that is
  // added, lost or moved near the ends.
  ASSERT_EQ(featured.size(), 27u);
  EXPECT_EQ(featured.front(), json::parse(R"({"about":"The biggest minigame network: SkyBlock, Bed Wars, SkyWars and )"
                                          R"(more.","address":"mc.hypixel.net","featured":true,"name":"Hypixel",)"
                                          R"("tags":["Minigames","SkyBlock"]})"));
  EXPECT_EQ(featured.back().at("name"), "Minefort");
  EXPECT_EQ(featured[25].at("name"), "2b2t");
  for (const json& row : featured) {
    EXPECT_EQ(row.at("featured"), true);
    const std::string address = row.at("address").get<std::string>();
    // A featured address must pass the same parser as a typed one. Equality with the canonical
    // form then shows that it is already trimmed, in lower case and without ":25565".
    const Result<ServerAddress> parsed = parse_server_address(address);
    ASSERT_TRUE(parsed.ok()) << address;
    EXPECT_EQ(canonical_address(*parsed), address) << "a host name without a port";
    EXPECT_FALSE(row.at("about").get<std::string>().empty());
    EXPECT_FALSE(row.at("tags").empty());
  }
}

}  // namespace
}  // namespace tolm::servers
