// The managed runtime's lookup at Adoptium (on the fake universe) and the search for an installed
// runtime's java.
#include "engine/java_runtime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine_fakes.h"
#include "platform/linux/linux_file_system.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/tar_writer.h"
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

TEST(SystemJavaTest, JavaHomeFirstThenEachPathEntry) {
  testing::TempDataDir data;
  testing::write_file(data / "home/bin/java", "#!/bin/sh\n");
  testing::write_file(data / "second/java", "#!/bin/sh\n");
  const std::string home = (data / "home").string();
  const std::string path = (data / "first").string() + "::" + (data / "second").string();
  EXPECT_EQ(find_system_java(home, path), data / "home/bin/java");
  EXPECT_EQ(find_system_java((data / "empty-home").string(), path), data / "second/java") << "falls through";
  EXPECT_EQ(find_system_java(std::nullopt, path), data / "second/java");
  EXPECT_EQ(find_system_java(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(find_system_java(std::nullopt, (data / "first").string()), std::nullopt);
}

TEST(RuntimeProgressTest, EachReadPublishesItsCountUpToTheSize) {
  testing::TempDataDir data;
  model::Core core{data.path(), model::Data{}, nullptr, std::make_shared<platform::LinuxFileSystem>()};
  RuntimeDownloadReport report{.core = core, .game_id = "g1", .java = 17, .total = 120'000};
  const std::vector<std::pair<uint64_t, uint64_t>> reads = {{40'000, 40'000}, {65'536, 105'536}, {30'000, 120'000}};
  for (const auto& [delta, done] : reads) {
    report_runtime_download(report, delta);
    const std::optional<model::Operation> record = core.operation.copy();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->done, done) << delta;
    EXPECT_EQ(record->total, 120'000u);
    EXPECT_EQ(record->id, "g1");
    EXPECT_EQ(record->game_id, "g1");
    EXPECT_EQ(record->phase, model::Phase::kRuntime);
    EXPECT_EQ(record->message, "Downloading verified Eclipse Temurin Java 17");
  }
}

class EnsureRuntimeTest : public ::testing::Test {
 protected:
  EnsureRuntimeTest() {
    plan.java = 17;
    plan.runtime = testing::adoptium_release(link, archive)[0]["binary"]["package"];
    services.serve_file("github.com", link.substr(18), std::make_shared<const std::string>(archive));
  }

  static std::string runtime_archive() {
    return testing::tar_gz_archive({{.name = "jdk-17/", .kind = testing::TarKind::folder, .mode = 0755},
                                    {.name = "jdk-17/bin/", .kind = testing::TarKind::folder, .mode = 0755},
                                    {.name = "jdk-17/bin/java", .data = "#!/bin/sh\n", .mode = 0755}});
  }

  fs::path extracted() const { return data / "cache/runtimes/java-17/extracted"; }

  testing::EngineFakes fakes;
  testing::TempDataDir& data = fakes.data;
  testing::FakeServices& services = fakes.services;
  const Engine& engine = fakes.engine;
  model::Core& core = fakes.core;
  const std::string link = "https://github.com/adoptium/temurin17-binaries/releases/download/t/jre.tar.gz";
  const std::string archive = runtime_archive();
  Plan plan;
};

TEST_F(EnsureRuntimeTest, AnUnmarkedTreeIsUnpackedAgainAndMarked) {
  testing::write_file(extracted() / "stale/bin/java", "half-written");
  ASSERT_TRUE(ensure_java_runtime(engine, core, plan, "g1").ok());
  EXPECT_EQ(testing::read_file(extracted() / kVerifiedMarker), "sha256 verified");
  EXPECT_EQ(find_verified_runtime(data.path(), 17), extracted() / "jdk-17/bin/java");
  EXPECT_FALSE(fs::exists(extracted() / "stale")) << "the old tree was swapped out";
  EXPECT_TRUE(fs::is_regular_file(data / "cache/runtimes/java-17/runtime.tar.gz"));
  EXPECT_NE(fs::status(extracted() / "jdk-17/bin/java").permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::optional<model::Operation> record = core.operation.copy();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->done, archive.size());

  // Present now: nothing more is asked.
  const size_t asked = services.requests().size();
  ASSERT_TRUE(ensure_java_runtime(engine, core, plan, "g1").ok());
  EXPECT_EQ(services.requests().size(), asked);
}

TEST_F(EnsureRuntimeTest, TheStandardRuntimeRunsTheMachinesJava) {
  testing::GameUniverse universe(services);
  testing::add_standard_universe(universe);
  plan.runtime = testing::adoptium_release(testing::standard_runtime_link(17),
                                           testing::standard_runtime_archive(17))[0]["binary"]["package"];
  ASSERT_TRUE(ensure_java_runtime(engine, core, plan, "g1").ok());
  const std::optional<fs::path> java = find_verified_runtime(data.path(), 17);
  ASSERT_EQ(java, extracted() / "jdk-17-tolm/bin/java");
  const std::string command = java->string() + " -version > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "needs default-jdk-headless (scripts/setup)";
}

TEST_F(EnsureRuntimeTest, AFailedUnpackLeavesTheEarlierTreeAsItWas) {
  const std::string broken = "not a gzip file";
  services.serve_file("github.com", link.substr(18) + ".broken", std::make_shared<const std::string>(broken));
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::string message;
  };
  const fs::path fresh = data / "cache/runtimes/java-17/extracted.tolm-new";
  const std::vector<Case> cases = {
      {"an archive that is no archive",
       [&] { plan.runtime = testing::adoptium_release(link + ".broken", broken)[0]["binary"]["package"]; },
       "Unrecognized archive format"},
      // The download fits; the unpacked tree does not.
      {"a disk that fills while unpacking", [this] { fakes.files->no_space_after(archive.size() + 4); },
       "No space left on device (os error 28)"},
      // The earlier tree was moved aside; it goes back to its place.
      {"the new tree that cannot be moved in", [&] { fakes.files->fail_next_rename(EACCES, fresh); },
       "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data / "cache/runtimes");
    testing::write_file(extracted() / "jdk-16/bin/java", "earlier");
    plan.runtime = testing::adoptium_release(link, archive)[0]["binary"]["package"];
    c.arm();
    const Status ensured = ensure_java_runtime(engine, core, plan, "g1");
    EXPECT_EQ(ensured.ok() ? "(ok)" : ensured.error(), c.message);
    EXPECT_EQ(testing::read_file(extracted() / "jdk-16/bin/java"), "earlier");
    EXPECT_FALSE(fs::exists(extracted() / kVerifiedMarker));
    EXPECT_FALSE(fs::exists(data / "cache/runtimes/java-17/extracted.tolm-old"));
    EXPECT_FALSE(fs::exists(fresh));
    fakes.files->no_space_after(std::numeric_limits<uint64_t>::max());
  }
}

TEST_F(EnsureRuntimeTest, ADescriptorWithoutItsKeysFails) {
  struct Case {
    json runtime;
    std::string message;
  };
  const std::vector<Case> cases = {
      {nullptr, "Missing runtime size"},
      {{{"size", 1}}, "Runtime URL missing"},
      {{{"size", 1}, {"link", link}}, "Runtime checksum missing"},
  };
  for (const Case& c : cases) {
    plan.runtime = c.runtime;
    const Status ensured = ensure_java_runtime(engine, core, plan, "g1");
    EXPECT_EQ(ensured.ok() ? "(ok)" : ensured.error(), c.message) << c.runtime.dump();
  }
}

}  // namespace
}  // namespace tolm::engine
