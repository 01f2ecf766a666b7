// The managed runtime's lookup at Adoptium (on the fake universe) and the search for an installed
// runtime's java.
#include "engine/java_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/temp_dir.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

class RuntimeLookupTest : public ::testing::Test {
 protected:
  size_t lookups(const std::string& image) const {
    size_t count = 0;
    for (const testing::LoggedRequest& request :
         services.requests(testing::kAdoptiumHost, "/v3/assets/latest/21/hotspot")) {
      if (request.query.find("image_type=" + image) != std::string::npos) ++count;
    }
    return count;
  }

  testing::FakeServices services;
  testing::GameUniverse universe{services};
  testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(10), std::chrono::seconds(20)}};
  const std::string link = "https://github.com/adoptium/temurin21-binaries/releases/download/t/jdk.tar.gz";
};

TEST_F(RuntimeLookupTest, AsksForTheJreThenTheJdkForLinux) {
  universe.runtime(21, "jre", json::array());
  universe.runtime(21, "jdk", testing::adoptium_release(link, "jdk archive"));
  const Result<json> found = find_adoptium_runtime(http, 21);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ((*found)["link"], link);
  EXPECT_EQ((*found)["size"], 11);
  EXPECT_EQ((*found)["os"], "linux") << "kept whole";
  const auto asked = services.requests(testing::kAdoptiumHost, "/v3/assets/latest/21/hotspot");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].query, "architecture=x64&image_type=jre&os=linux&vendor=eclipse");
  EXPECT_EQ(asked[1].query, "architecture=x64&image_type=jdk&os=linux&vendor=eclipse");
}

TEST_F(RuntimeLookupTest, AJrePackageWithoutChecksumIsPassedOver) {
  universe.runtime(21, "jre", testing::adoptium_release(link, "jre archive", false));
  universe.runtime(21, "jdk", testing::adoptium_release(link + ".jdk", "jdk archive"));
  const Result<json> found = find_adoptium_runtime(http, 21);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ((*found)["link"], link + ".jdk");
}

TEST_F(RuntimeLookupTest, WithNeitherBuildTheJdkMessageIsTheAnswer) {
  universe.runtime(21, "jre", json::array());
  const Result<json> found = find_adoptium_runtime(http, 21);
  EXPECT_EQ(found.ok() ? "(ok)" : found.error(), "Eclipse Temurin publishes no Java 21 jdk for Linux x64.");
  EXPECT_EQ(lookups("jdk"), 1u);
}

TEST_F(RuntimeLookupTest, AFailedJreRequestEndsTheLookup) {
  services.on(testing::kAdoptiumHost, "/v3/assets/latest/21/hotspot", {testing::Reply::text(404, "")});
  const Result<json> found = find_adoptium_runtime(http, 21);
  EXPECT_FALSE(found.ok());
  EXPECT_EQ(lookups("jre"), 1u);
  EXPECT_EQ(lookups("jdk"), 0u);
}

TEST(VerifiedRuntimeTest, OnlyAMarkedTreeWithABinJavaCounts) {
  testing::TempDataDir data;
  const fs::path extracted = data / "cache/runtimes/java-17/extracted";
  testing::write_file(extracted / "jdk-17/bin/java", "#!/bin/sh\n");
  EXPECT_EQ(find_verified_runtime(data.path(), 17), std::nullopt) << "no marker";

  testing::write_file(extracted / kVerifiedMarker, kVerifiedMarkerText);
  EXPECT_EQ(find_verified_runtime(data.path(), 17), extracted / "jdk-17/bin/java");
  EXPECT_EQ(find_verified_runtime(data.path(), 21), std::nullopt);

  // A java outside a bin folder, or reached only through a link, is no runtime.
  const fs::path other = data / "cache/runtimes/java-8/extracted";
  testing::write_file(other / kVerifiedMarker, kVerifiedMarkerText);
  testing::write_file(other / "jre/lib/java", "not the launcher");
  testing::write_file(data / "elsewhere/bin/java", "#!/bin/sh\n");
  fs::create_directory_symlink(data / "elsewhere", other / "linked");
  fs::create_directories(other / "jre/bin");
  fs::create_symlink(data / "elsewhere/bin/java", other / "jre/bin/java");
  EXPECT_EQ(find_verified_runtime(data.path(), 8), std::nullopt);
}

}  // namespace
}  // namespace tolm::engine
