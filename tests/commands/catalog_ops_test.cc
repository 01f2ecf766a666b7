// The catalog ops through the dispatcher against the fake game universe: the shapes the page
// reads, and the refusals that come before any request.
#include <gtest/gtest.h>

#include <string>

#include "commands/dispatch_fixture.h"
#include "support/fake_services.h"
#include "support/game_universe.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

// The universe is filled in the constructor, which runs before SetUp builds the core, so the fake
// game services are ready before any op is dispatched.
class CatalogOpsTest : public DispatchTest {
 protected:
  CatalogOpsTest() { testing::add_standard_universe(universe); }

  // Must stay above the universe, which is constructed from it; members are built in the order of
  // declaration.
  testing::FakeServices services;
  testing::GameUniverse universe{services};
};

TEST_F(CatalogOpsTest, TheCatalogOpsAnswerWhatThePageReads) {
  const Result<json> versions = dispatch("versions");
  ASSERT_TRUE(versions.ok()) << versions.error();
  EXPECT_EQ((*versions)["latest"], json({{"release", "1.20.1"}, {"snapshot", "23w31a"}}));
  // The index relies on the order of the standard universe's list. The two loader flags agree with
  // the game lists checked below, where 1.20.1 appears under both loaders.
  EXPECT_EQ((*versions)["versions"][3], json({{"fabric", true},
                                              {"id", "1.20.1"},
                                              {"quilt", true},
                                              {"releaseTime", "2023-06-12T13:25:51+00:00"},
                                              {"type", "release"}}));
  EXPECT_EQ((*versions)["quiltGames"], json({"1.20.1"}));

  // A failed op turns into JSON null here, so it shows up as a mismatch with the expected list.
  EXPECT_EQ(dispatch("fabricGames").value_or(nullptr), json({"1.20.1", "23w31a", "1.19.4"}));
  EXPECT_EQ(dispatch("quiltGames").value_or(nullptr), json({"1.20.1"}));

  const Result<json> fabric = dispatch("fabric", {{"version", "1.20.1"}});
  ASSERT_TRUE(fabric.ok()) << fabric.error();
  ASSERT_EQ(fabric->size(), 2u);
  EXPECT_EQ((*fabric)[1]["version"], "0.14.20");
  EXPECT_EQ((*fabric)[1]["stable"], true);
  const Result<json> quilt = dispatch("quilt", {{"version", "1.20.1"}});
  ASSERT_TRUE(quilt.ok()) << quilt.error();
  EXPECT_EQ((*quilt)[0]["version"], "0.19.2");
  // 1.19.4 is among Fabric's games but not Quilt's, so the Quilt service has nothing for it and
  // its 404 reaches the page as a sentence.
  EXPECT_EQ(error_of("quilt", {{"version", "1.19.4"}}),
            "Quilt doesn't have that (HTTP 404). It may have been removed.");
}

TEST_F(CatalogOpsTest, PlanAnswersTheSizesOfTheStandardRelease) {
  // 1.20.1 on Linux: three library jars, the platform natives, the client, two asset objects,
  // the logging file and the Java 17 runtime archive, none of them on disk yet.
  const uint64_t bytes = std::string("logging jar of 1.20.1").size() + std::string("lwjgl jar").size() +
                         std::string("lwjgl linux natives").size() + std::string("platform linux natives").size() +
                         std::string("client jar of 1.20.1").size() + std::string("icon bytes").size() +
                         std::string("cave").size() + std::string("<Configuration/>").size() +
                         testing::standard_runtime_archive(17).size();
  // A loader that is not text is ignored and the plain release is planned. Text is checked,
  // though: "fabric:" further down has no version after the colon and is refused.
  const Result<json> planned = dispatch("plan", {{"version", "1.20.1"}, {"loader", 7}});
  ASSERT_TRUE(planned.ok()) << planned.error();
  EXPECT_EQ((*planned)["bytes"], bytes);
  // Twice the download plus a fixed reserve: 1,000 bytes to fetch would ask for 536,872,912.
  EXPECT_EQ((*planned)["disk"], 2 * bytes + 536'870'912u);
  // One fewer than the nine sizes summed above, so the count and the byte total do not cover the
  // same set.
  EXPECT_EQ((*planned)["files"], 8);
  EXPECT_EQ((*planned)["java"], 17);
  // The fixture's constant and not the real disk, so the answer is the same on every machine.
  EXPECT_EQ((*planned)["free"], kFreeBytes);
  EXPECT_EQ(error_of("plan", {{"version", "b1.8.1"}}), "Version is outside the supported range.");
  EXPECT_EQ(error_of("plan", {{"version", "1.20.1"}, {"loader", "fabric:"}}), "Invalid loader version identifier.");
  EXPECT_EQ(error_of("plan"), "Missing version.");
}

TEST_F(CatalogOpsTest, ALoaderOpRefusesItsVersionBeforeAnyRequest) {
  EXPECT_EQ(error_of("fabric", {{"version", "../x"}}), "Unsafe archive path.");
  EXPECT_EQ(error_of("quilt", {{"version", "1.20/../../v2"}}), "Unsafe archive path.");
  EXPECT_EQ(error_of("fabric"), "Missing version.");
  EXPECT_EQ(error_of("quilt", {{"version", 1}}), "Missing version.");
  // Stays last so that it covers all four refusals above. The universe could have answered a
  // request, so an empty record shows that none was sent.
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(CatalogOpsTest, CreateGameAcceptsOnlyAListedVersion) {
  const Result<json> created = dispatch("createGame", {{"name", "Fresh"}, {"version", "23w31a"}, {"memory", 2048}});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["version"], "23w31a");
  // Creating a game only records it; nothing is installed yet.
  EXPECT_EQ((*created)["installed"], false);
  // 1.19.4 is refused although Fabric lists it, so a loader's support does not make a version
  // available here.
  for (const char* unlisted : {"b1.8.1", "rd-132211", "1.19.4"}) {
    EXPECT_EQ(error_of("createGame", {{"name", "Old"}, {"version", unlisted}}), "Choose a supported version.")
        << unlisted;
  }
  // The fixture's sample game and "Fresh"; the three refusals added nothing.
  EXPECT_EQ(core->state.copy().games.size(), 2u);
}

}  // namespace
}  // namespace tolm::commands
