// Install planning against the fake game universe through the real client: what a plan holds
// for each kind of library and loader, what it asks the services, and what answers offline.
#include "engine/planning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_fakes.h"
#include "engine/java_runtime.h"
#include "model/progress.h"
#include "network/fetch.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/game_universe.h"
#include "support/network_seam.h"
#include "support/temp_dir.h"

namespace tolm::engine {
namespace {
// Plans are built by build_plan from scripted services, and the tests compare the files, class
// path and sizes they hold with what was published. A test usually registers a version of its own
// first, then calls plan(), then reads the artifacts and the log of requests. Both the data folder
// and that log last for the whole test, so a second plan sees what the first one stored, and
// request counts add up. The later tests build on this to plan with files in place, without a
// connection, during a cancel and from two threads at once.
constexpr const char* kInvalidLoaderVersion = "Invalid loader version identifier.";
namespace fs = std::filesystem;
using nlohmann::json;
using testing::Library;
using testing::VersionDocument;

class PlanningTest : public ::testing::Test {
 protected:
  PlanningTest() { testing::add_standard_universe(universe); }

  // Hands back the result unchecked, because many tests are after the error text and not the plan.
  Result<Plan> plan(const std::string& version, const std::optional<std::string>& loader = std::nullopt) {
    return build_plan(engine, core, version, loader);
  }

  // Keeps the plan's order and any duplicates, since tests compare the order and count repeated
  // entries.
  std::vector<std::string> paths(const Plan& planned) const {
    std::vector<std::string> out;
    for (const Artifact& artifact : planned.artifacts) out.push_back(artifact.path);
    return out;
  }

  // The pointer leads into the plan passed in, so it is good only while that plan lives and its
  // artifacts stay unchanged. It is null when no path is equal to the one asked for.
  const Artifact* find(const Plan& planned, const std::string& path) const {
    for (const Artifact& artifact : planned.artifacts) {
      if (artifact.path == path) return &artifact;
    }
    return nullptr;
  }

  size_t requests_for(const std::string& host, const std::string& path) const {
    return services.requests(host, path).size();
  }

  // A release of its own with the given libraries over the standard client and assets.
  void add_version(const std::string& id, const std::vector<Library>& libraries,
                   const std::map<std::string, std::string>& objects = {{"a", "object"}}) {
    VersionDocument document(id, "release", "2023-07-01T00:00:00+00:00");
    // Starts the list empty, so the version has exactly the libraries given. The asset test passes
    // none at all and still needs a list in the document.
    document.set("libraries", json::array());
    for (const Library& library : libraries) document.library(library);
    // The id is part of the client's bytes, so versions with different ids get different client
    // jars.
    document.client("client of " + id).asset_index(id, objects);
    universe.add(document);
  }

  // Must stay first: the references below point into it, and universe is built on one of them.
  testing::EngineFakes fakes;
  testing::TempDataDir& data = fakes.data;
  testing::FakeServices& services = fakes.services;
  testing::GameUniverse universe{services};
  const Engine& engine = fakes.engine;
  model::Core& core = fakes.core;
};

TEST(LoaderChoiceTest, ReadsEachLoaderText) {
  using Kind = LoaderChoice::Kind;
  struct Case {
    std::optional<std::string> text;
    std::optional<LoaderChoice> expected;  // none: kInvalidLoaderVersion
  };
  // A bare version counts as Fabric, while an empty text, an absent one and "vanilla" all mean no
  // loader. The version later becomes part of the profile's request path, and the refused cases
  // include a slash and a space, which would change that path.
  const std::vector<Case> cases = {
      {"fabric:0.15.0", LoaderChoice{Kind::kFabric, "0.15.0"}},
      {"0.15.0", LoaderChoice{Kind::kFabric, "0.15.0"}},
      {"quilt:0.20.0", LoaderChoice{Kind::kQuilt, "0.20.0"}},
      {"fabric:0.16.0+build_1-x", LoaderChoice{Kind::kFabric, "0.16.0+build_1-x"}},
      {"vanilla", LoaderChoice{}},
      {"", LoaderChoice{}},
      {std::nullopt, LoaderChoice{}},
      {"fabric:", std::nullopt},
      {"quilt:", std::nullopt},
      {"fabric:0 1", std::nullopt},
      {"0.15/../x", std::nullopt},
  };
  for (const Case& c : cases) {
    const Result<LoaderChoice> read = read_loader_choice(c.text);
    if (c.expected) {
      ASSERT_TRUE(read.ok()) << c.text.value_or("(absent)") << ": " << read.error();
      EXPECT_EQ(*read, *c.expected) << c.text.value_or("(absent)");
    } else {
      // Dereferencing the text is fine here because the one case without a text expects a choice
      // and never reaches this branch.
      EXPECT_EQ(read.ok() ? "(ok)" : read.error(), kInvalidLoaderVersion) << *c.text;
    }
  }
}

TEST_F(PlanningTest, AModernReleasePlansItsLinuxFilesInOrder) {
  const Result<Plan> planned = plan(testing::kStandardRelease);
  ASSERT_TRUE(planned.ok()) << planned.error();
  const std::string natives =
      "cache/libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
      "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar";
  const std::string icon = testing::sha1_hex("icon bytes");
  const std::string cave = testing::sha1_hex("cave");
  // An asset object lies under the first two digits of its hash, followed by the whole hash: one
  // starting "ab12" is found at "ab/ab12...".
  std::vector<std::string> objects = {"cache/assets/objects/" + icon.substr(0, 2) + "/" + icon,
                                      "cache/assets/objects/" + cave.substr(0, 2) + "/" + cave};
  // Compares the full list, so the order counts as well: libraries, then the client, the asset
  // objects and last the logging configuration.
  EXPECT_EQ(paths(*planned), (std::vector<std::string>{
                                 "cache/libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar",
                                 "cache/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                                 "cache/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                 natives,
                                 "cache/versions/1.20.1/client.jar",
                                 objects[0],  // "icons/icon_16x16.png" sorts first
                                 objects[1],
                                 "cache/logging/client-1.12.xml",
                             }));
  // The natives-only library of the old shape plans its natives jar alone, off the class path.
  EXPECT_TRUE(find(*planned, natives)->native);
  // The newer natives jar is an ordinary library and stays on the class path, while the older
  // kind, marked native, is left out. The client comes last.
  EXPECT_EQ(planned->classpath, (std::vector<std::string>{
                                    "cache/libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar",
                                    "cache/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                                    "cache/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                    "cache/versions/1.20.1/client.jar",
                                }));
  EXPECT_EQ(planned->java, 17u);
  EXPECT_EQ(planned->runtime["link"], testing::standard_runtime_link(17));
  EXPECT_EQ(planned->version["mainClass"], "net.minecraft.client.main.Main");
  // Compares every field at once. The size is 4 because the object's content is the four letters
  // of "cave".
  EXPECT_EQ(*find(*planned, objects[1]),
            (Artifact{.url = "https://resources.download.minecraft.net/" + cave.substr(0, 2) + "/" + cave,
                      .path = objects[1],
                      .hash = cave,
                      .kind = "sha1",
                      .size = 4,
                      .native = false}));

  // With an empty data folder everything counts as still to be downloaded. If the files came to
  // 100 bytes and the runtime archive to 50, bytes would be 150 and disk 300 plus the headroom.
  uint64_t sizes = 0;
  for (const Artifact& artifact : planned->artifacts) sizes += artifact.size;
  const uint64_t runtime = testing::standard_runtime_archive(17).size();
  EXPECT_EQ(planned->bytes, sizes + runtime);
  EXPECT_EQ(planned->disk, 2 * (sizes + runtime) + kDiskHeadroom);
  // Planning stored the asset index and the runtime descriptor.
  EXPECT_TRUE(fs::is_regular_file(data / "cache/assets/indexes/5.json"));
  // The stored descriptor has to equal the one in the plan, since a later plan made offline reads
  // it from here.
  EXPECT_EQ(json::parse(testing::read_file(data / "cache/runtimes/java-17/runtime.json")), planned->runtime);
}

TEST_F(PlanningTest, EachLoaderTextPlansItsProfile) {
  struct Case {
    std::optional<std::string> loader;
    std::string main_class;
    std::string profile_path;  // empty: no profile asked for
  };
  const std::string fabric_profile = "/v2/versions/loader/1.20.1/0.14.21/profile/json";
  const std::string quilt_profile = "/v3/versions/loader/1.20.1/0.19.2/profile/json";
  const std::vector<Case> cases = {
      {"fabric:0.14.21", "net.fabricmc.loader.impl.launch.knot.KnotClient", fabric_profile},
      {"0.14.21", "net.fabricmc.loader.impl.launch.knot.KnotClient", fabric_profile},
      {"quilt:0.19.2", "org.quiltmc.loader.impl.launch.knot.KnotClient", quilt_profile},
      {"vanilla", "net.minecraft.client.main.Main", ""},
      {"", "net.minecraft.client.main.Main", ""},
      {std::nullopt, "net.minecraft.client.main.Main", ""},
  };
  for (const Case& c : cases) {
    // The request log keeps growing over the cases, so only entries past this count belong to the
    // current plan.
    const size_t before = services.requests().size();
    const Result<Plan> planned = plan(testing::kStandardRelease, c.loader);
    ASSERT_TRUE(planned.ok()) << c.loader.value_or("(absent)") << ": " << planned.error();
    EXPECT_EQ(planned->version["mainClass"], c.main_class) << c.loader.value_or("(absent)");
    // Kept in one named copy, because the two iterators of the search must come from the same
    // vector.
    const std::vector<testing::LoggedRequest> all = services.requests();
    const bool asked_profile =
        std::any_of(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                    [](const testing::LoggedRequest& r) { return r.path.ends_with("/profile/json"); });
    // The first two cases lead to the same profile and both must ask for it, so an earlier plan's
    // answer does not spare the request.
    EXPECT_EQ(asked_profile, !c.profile_path.empty()) << c.loader.value_or("(absent)");
    if (!c.profile_path.empty()) {
      // Counts the entries instead of searching for one, so a library that got onto the class path
      // twice would fail as well.
      EXPECT_EQ(std::count(planned->classpath.begin(), planned->classpath.end(),
                           "cache/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar"),
                1)
          << *c.loader;
    }
  }
  // The parser's own error has to come out of build_plan unchanged.
  for (const char* refused : {"fabric:", "fabric:0 1"}) {
    const Result<Plan> planned = plan(testing::kStandardRelease, std::string(refused));
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), kInvalidLoaderVersion) << refused;
  }
}

TEST_F(PlanningTest, OnlyListedVersionsArePlanned) {
  // All three get the same answer, although one is a beta, one older still and one not a release
  // at all.
  for (const char* id : {"b1.8.1", "rd-132211", "9.9.9"}) {
    const Result<Plan> planned = plan(id);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), "Version is outside the supported range.") << id;
  }
  const Result<Plan> legacy = plan("1.0");
  ASSERT_TRUE(legacy.ok()) << legacy.error();
  // The version names no Java, so the default applies. The next check ties that default to the
  // runtime for Java 8.
  EXPECT_EQ(legacy->java, kDefaultJavaMajor) << "no javaVersion";
  EXPECT_EQ(legacy->runtime["link"], testing::standard_runtime_link(8));
}

TEST_F(PlanningTest, MavenLibrariesTakeTheirChecksumAndSizeFromTheBestSource) {
  const std::string base = testing::kFabricMavenBase;
  // Written the way sha256sum prints it, with a file name after the digest, so the reader has to
  // cut the line at the first space.
  const std::string sha256_line = testing::sha256_hex("beside jar") + "  beside-1.jar\n";
  Library with_sha1 = Library("tolm.test:own-sha1:1").maven(base, "own jar");
  // Gives both the checksum and the size, 7 for "own jar", which leaves nothing to ask the server.
  // The two zero counts near the end of the test rely on this.
  with_sha1.set("sha1", testing::sha1_hex("own jar")).set("size", 7);
  // A SHA-256 digest is served under the .sha1 name. The plan has to call it sha256, so the kind
  // follows from the digest and not from the file's extension.
  Library at_jar = Library("tolm.test:beside:1").maven_beside(base, "beside jar", ".sha1", sha256_line);
  // Renamed only after the files were published, so they still lie at the plain path. The plan
  // finds them only if it drops "@jar" before building the path.
  at_jar.set("name", "tolm.test:beside:1@jar");
  // Has no .sha1 file, so the plan asks for that one first, gets nothing and goes on to .sha256.
  // The extra part of the coordinate ends up in the file name.
  const Library only_sha256 =
      Library("tolm.test:head-only:1:extra").maven_beside(base, "head jar", ".sha256", testing::sha256_hex("head jar"));
  Library error_page = Library("tolm.test:error-page:1");
  // The checksum is given but the size is not, so the plan has to ask for the size, and the answer
  // is a 404 page.
  error_page.set("url", base).set("sha1", testing::sha1_hex("x"));
  services.on("maven.fabricmc.net", "/tolm/test/error-page/1/error-page-1.jar",
              {testing::Reply::text(404, "<html>no such jar here</html>")});
  Library windows_only = Library("tolm.test:windows-only:1").maven(base, "windows jar");
  windows_only.rules(json::array({testing::os_rule("allow", "windows")}));
  add_version("tolm-maven", {with_sha1, at_jar, only_sha256, error_page, windows_only});

  const Result<Plan> planned = plan("tolm-maven");
  ASSERT_TRUE(planned.ok()) << planned.error();
  const std::string prefix = "cache/libraries/tolm/test/";
  const Artifact* own = find(*planned, prefix + "own-sha1/1/own-sha1-1.jar");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->kind, "sha1");
  EXPECT_EQ(own->size, 7u);
  const Artifact* beside = find(*planned, prefix + "beside/1/beside-1.jar");
  ASSERT_NE(beside, nullptr) << "@jar dropped from the coordinate";
  EXPECT_EQ(beside->hash, testing::sha256_hex("beside jar")) << "the digest alone";
  EXPECT_EQ(beside->kind, "sha256");
  EXPECT_EQ(beside->size, 10u) << "from HEAD";
  const Artifact* head = find(*planned, prefix + "head-only/1/head-only-1-extra.jar");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->kind, "sha256");
  EXPECT_EQ(head->url, base + "tolm/test/head-only/1/head-only-1-extra.jar");
  // The eight bytes of "head jar", which the document does not state.
  EXPECT_EQ(head->size, 8u);
  // An error page's length is not the jar's size.
  EXPECT_EQ(find(*planned, prefix + "error-page/1/error-page-1.jar")->size, 0u);

  EXPECT_EQ(requests_for("maven.fabricmc.net", "/tolm/test/own-sha1/1/own-sha1-1.jar.sha1"), 0u);
  EXPECT_EQ(requests_for("maven.fabricmc.net", "/tolm/test/own-sha1/1/own-sha1-1.jar"), 0u);
  EXPECT_EQ(requests_for("maven.fabricmc.net", "/tolm/test/head-only/1/head-only-1-extra.jar.sha1"), 1u);
  // Looks through the whole log, because a library ruled out on Linux must not cause a request of
  // any kind.
  for (const testing::LoggedRequest& request : services.requests()) {
    EXPECT_EQ(request.path.find("windows-only"), std::string::npos) << request.path;
  }
}

TEST_F(PlanningTest, LibraryFaultsFailThePlanWithTheirMessages) {
  struct Case {
    std::string id;
    Library library;
    std::string message;
  };
  // A coordinate needs at least a group, a name and a version, and this one stops after the name.
  Library two_parts("tolm.test:two");
  two_parts.set("url", testing::kFabricMavenBase);
  Library no_path = Library("tolm.test:no-path:1").jar("jar");
  // Replaces the download entry with one that has an address and a checksum but no path to store
  // the file under.
  no_path.set("downloads", {{"artifact", {{"url", "https://libraries.minecraft.net/x.jar"}, {"sha1", "ab"}}}});
  Library bad_native("tolm.test:bad-native:1");
  bad_native.set("natives", {{"linux", "natives-linux"}})
      .set("downloads", {{"classifiers", {{"natives-linux", {{"url", "https://libraries.minecraft.net/n.jar"}}}}}});
  // The checksum file exists but holds only white space, which is a different failure from having
  // no such file.
  Library empty_checksum = Library("tolm.test:empty:1").maven_beside(testing::kFabricMavenBase, "jar", ".sha1", " \n");
  const std::vector<Case> cases = {
      {"tolm-two", two_parts, "Unsupported library coordinate."},
      {"tolm-no-path", no_path, "Missing library path"},
      {"tolm-bad-native", bad_native, "Missing native library"},
      {"tolm-empty", empty_checksum, "Empty checksum"},
  };
  // Each fault gets a version of its own, so a message cannot come from a library of an earlier
  // case.
  for (const Case& c : cases) {
    add_version(c.id, {c.library});
    const Result<Plan> planned = plan(c.id);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), c.message) << c.id;
  }
}

TEST_F(PlanningTest, AssetsSharingAHashAreOneFile) {
  // Three names but only two different contents, so the plan should hold two objects. Together
  // with the client that makes the three artifacts checked below.
  add_version("tolm-assets", {}, {{"first/name", "same bytes"}, {"second/name", "same bytes"}, {"other", "other"}});
  const Result<Plan> planned = plan("tolm-assets");
  ASSERT_TRUE(planned.ok()) << planned.error();
  const std::string same = testing::sha1_hex("same bytes");
  const std::vector<std::string> planned_paths = paths(*planned);
  EXPECT_EQ(
      std::count(planned_paths.begin(), planned_paths.end(), "cache/assets/objects/" + same.substr(0, 2) + "/" + same),
      1);
  EXPECT_EQ(planned->artifacts.size(), 3u) << "client and two objects";
}

TEST_F(PlanningTest, WithEverythingInPlaceNothingIsLeftToDownload) {
  const Result<Plan> first = plan(testing::kStandardRelease);
  ASSERT_TRUE(first.ok()) << first.error();
  // Writes the same short text to every planned path, which is not the content that was published
  // for them.
  for (const Artifact& artifact : first->artifacts) testing::write_file(data / artifact.path, "present");
  // A file of the wrong size still counts as present: planning never hashes.
  testing::write_file(data / "cache/runtimes/java-17/extracted/jdk/bin/java", "#!/bin/sh\n");
  const Result<Plan> unverified = plan(testing::kStandardRelease);
  ASSERT_TRUE(unverified.ok()) << unverified.error();
  // The artifacts no longer add anything, but the runtime still counts in full: a Java program
  // without its marker is treated as not installed.
  EXPECT_EQ(unverified->bytes, testing::standard_runtime_archive(17).size()) << "no marker, no runtime";

  testing::write_file(data / "cache/runtimes/java-17/extracted/.verified", kVerifiedMarkerText);
  const Result<Plan> again = plan(testing::kStandardRelease);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->bytes, 0u);
  // With nothing to download the doubled part is 0, so this is the headroom alone: 536,870,912
  // bytes, or 512 MiB.
  EXPECT_EQ(again->disk, 536'870'912u);
}

TEST_F(PlanningTest, OfflineTheCachedRuntimeDescriptorServes) {
  const Result<Plan> online = plan(testing::kStandardRelease);
  ASSERT_TRUE(online.ok()) << online.error();
  // From here on the client no longer reaches the fake services, so whatever the next plan holds
  // has to come from the data folder.
  testing::reset_connection_seam();
  const Result<Plan> offline = plan(testing::kStandardRelease);
  ASSERT_TRUE(offline.ok()) << offline.error();
  EXPECT_EQ(offline->runtime, online->runtime);
  // The version document and the asset index were stored by the first plan too, otherwise the same
  // artifacts could not be worked out again.
  EXPECT_EQ(offline->artifacts, online->artifacts);

  // Takes away just this one file, so the failure that follows shows the descriptor is needed and
  // has no other source offline.
  fs::remove(data / "cache/runtimes/java-17/runtime.json");
  const Result<Plan> without = plan(testing::kStandardRelease);
  EXPECT_EQ(without.ok() ? "(ok)" : without.error(),
            "You're offline, or the service is unavailable. Retry when connected.");
}

// Each maven library without a checksum costs requests of its own; a cancel while one of them is
// answered stops the plan before the next library asks anything.
TEST_F(PlanningTest, ACancelAmongManyLibrariesEndsThePlanBeforeTheNextOne) {
  const std::string base = testing::kFabricMavenBase;
  std::vector<Library> libraries;
  for (int i = 0; i < 40; ++i) {
    libraries.push_back(Library("tolm.test:many-" + std::to_string(i) + ":1").maven(base, "jar " + std::to_string(i)));
  }
  add_version("tolm-many", libraries);
  auto latch = std::make_shared<testing::Latch>();
  // The held reply is the correct checksum for this jar, so the plan can only fail because of the
  // cancel.
  testing::Reply held = testing::Reply::text(200, testing::sha1_hex("jar 2"));
  held.latch = latch;
  held.latch_at = 10;
  services.on("maven.fabricmc.net", "/tolm/test/many-2/1/many-2-1.jar.sha1", {held});

  // Written by the planning thread and read only after the join, which makes the access safe
  // without a lock.
  std::optional<Result<Plan>> planned;
  std::thread planning([&] { planned = plan("tolm-many"); });
  // Stored now and asserted after the join. A failed ASSERT here would leave the function with the
  // thread still joinable, and its destructor would end the whole test program.
  const bool reached = latch->wait_until_reached();
  // Set while the reply is still held, so the planning thread is certain to find the flag once it
  // goes on.
  core.cancel = true;
  latch->open();
  planning.join();
  ASSERT_TRUE(reached);
  ASSERT_TRUE(planned.has_value());
  EXPECT_EQ(planned->ok() ? "(ok)" : planned->error(), "Cancelled. Verified files are kept for the next attempt.");
  for (const testing::LoggedRequest& request : services.requests()) {
    // The slashes on both sides matter: without them "many-3" would also match many-30 to many-39.
    EXPECT_EQ(request.path.find("/many-3/"), std::string::npos) << request.method << " " << request.path;
  }
}

TEST_F(PlanningTest, TwoPlansOfOneVersionTakeTurnsOverItsMetadata) {
  // The first download of the version document is held until both plans have started.
  const std::string url = universe.document_url(testing::kStandardSnapshot);
  // Cuts off the scheme and host, because the fake services look replies up by host and path
  // separately.
  const std::string path = url.substr(url.find("/v1/"));
  const VersionDocument document =
      testing::modern_version(testing::kStandardSnapshot, "snapshot", "2023-08-01T11:09:08+00:00");
  auto latch = std::make_shared<testing::Latch>();
  testing::Reply held = testing::Reply::text(200, document.text());
  held.latch = latch;
  held.latch_at = 10;
  // The second reply is there in case the document is asked for again. The count of 1 at the end
  // shows that it was not needed.
  services.on(testing::kMojangMetaHost, path, {held, testing::Reply::text(200, document.text())});

  std::optional<Result<Plan>> first, second;
  std::thread one([&] { first = plan(testing::kStandardSnapshot); });
  ASSERT_TRUE(latch->wait_until_reached());
  std::thread two([&] { second = plan(testing::kStandardSnapshot); });
  // The second plan waits for the version's lock, so it never asks for the document while the
  // first download holds its part file.
  const std::string key = std::string("version ") + testing::kStandardSnapshot;
  // Limits the wait to 30 seconds, so a second plan that never reaches the lock gives a failed
  // check and not a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (engine.plans->users(key) < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // One user holds the lock and the other waits for it. Opening the latch before this point could
  // let the first plan finish alone, and the two would never have met.
  EXPECT_EQ(engine.plans->users(key), 2u);
  latch->open();
  one.join();
  two.join();
  ASSERT_TRUE(first && first->ok()) << (first ? first->error() : "no result");
  ASSERT_TRUE(second && second->ok()) << (second ? second->error() : "no result");
  // Waiting its turn must not change the second plan, even though it found the metadata already on
  // disk.
  EXPECT_EQ(first->value(), second->value());
  EXPECT_EQ(requests_for(testing::kMojangMetaHost, path), 1u) << "the second plan found the verified file";
  // The entry for the version goes away with its last user, so the table does not grow with every
  // version ever planned.
  EXPECT_EQ(engine.plans->size(), 0u);
}

}  // namespace
}  // namespace tolm::engine
