// install_game on the fake universe: the recorded phases and progress, the receipt and natives,
// what a second install fetches, and the download, space, cancel and removal failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/time_text.h"
#include "engine/engine.h"
#include "engine/java_runtime.h"
#include "engine/receipt.h"
#include "model/library.h"
#include "model/whole_file.h"
#include "platform/linux/posix_process_spawner.h"
#include "support/fake_credential_store.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/game_documents.h"
#include "support/game_universe.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Runs the installer against fake services and a temporary data folder, then judges it by the
// operation events in the shell, the logged requests and the files left on disk. The fixture
// builds the downloadable universe, a library with one game and the engine that joins them, and
// `install()` drives the whole. Tests that need another shell or file system replace `core` before
// their first install. Where a second install follows, counts taken after the first serve as the
// baseline.
constexpr const char* kVersion = "1.20.4-tolm";
constexpr const char* kCancelled = "Cancelled. Verified files are kept for the next attempt.";

// A clock whose monotonic time moves one second at each reading, so every download report
// passes the throttle; the wall clock stands still and calls `on_now` at each reading.
class TickingClock final : public platform::Clock {
 public:
  // Formatted in UTC, this instant is the text the first test spells out for `verified`, so the
  // two must change together.
  static constexpr std::chrono::system_clock::time_point kNow{std::chrono::seconds(1735787045)};
  // The hook runs on the reading thread before the time is returned, so what it changes is in
  // effect when the caller goes on.
  std::chrono::system_clock::time_point now() const override {
    if (on_now) on_now();
    return kNow;
  }
  std::function<void()> on_now;
  std::chrono::steady_clock::time_point monotonic() const override {
    // `fetch_add` returns the value before the step, so readings give 0 s, 1 s, 2 s and so on. The
    // counter is atomic so that readings from several threads still differ, and mutable because
    // the method is const.
    return std::chrono::steady_clock::time_point(std::chrono::seconds(ticks_.fetch_add(1)));
  }

 private:
  mutable std::atomic<int64_t> ticks_{0};
};

class InstallTest : public ::testing::Test {
 protected:
  // The sample game is moved to `kVersion`, whose document is in the universe by then. A test that
  // adds another version also has to repoint the game in the library, because `install()` names
  // the game and not a version.
  InstallTest() {
    testing::add_standard_universe(universe);
    universe.add(document);
    model::Game game = testing::sample_game();
    game.version = kVersion;
    core = testing::core_with_games(data.path(), {game}, shell);
  }

  Status install() {
    // Reads `free` whenever the installer asks, so a test can change the space between two
    // installs.
    return install_game(engine, *core, testing::kGameId, [this](const fs::path&) { return free.load(); });
  }

  std::vector<json> operations() const {
    std::vector<json> records;
    for (const testing::RecordedEvent& event : shell->events_named("operation")) {
      records.push_back(json::parse(event.payload));
    }
    return records;
  }

  // The GETs of the version's files: jars, asset objects, the logging file and the runtime.
  size_t file_gets() const {
    size_t count = 0;
    for (const testing::LoggedRequest& request : services.requests()) {
      for (const char* host :
           {"libraries.minecraft.net", "resources.download.minecraft.net", "piston-data.mojang.com", "github.com"}) {
        // HEADs and requests to other hosts stay out, so asking for metadata does not move the
        // count. Jars from a Maven host outside this list are not counted either.
        if (request.method == "GET" && request.host == host) ++count;
      }
    }
    return count;
  }

  Plan receipt() const {
    const Result<Plan> plan = load_receipt(data.path() / "games" / testing::kGameId);
    EXPECT_TRUE(plan.ok()) << plan.error();
    // A receipt that fails to load marks the test as failed and yields an empty plan, so the
    // caller goes on without reading a value that is not there.
    return plan.ok() ? *plan : Plan{};
  }

  model::Game game() const { return model::find_game(*core, testing::kGameId).value(); }

  // Members are constructed in this order and take earlier ones as arguments: the universe needs
  // the services, the client its sleeper, the catalog the client, clock and file system, and the
  // engine nearly all of them. Moving one below its user would hand out an object not yet
  // constructed.
  testing::TempDataDir data;
  testing::FakeServices services;
  testing::GameUniverse universe{services};
  const testing::VersionDocument document = testing::installable_version(kVersion);
  testing::FakeSleeper sleeper;
  TickingClock clock;
  testing::FakeCredentialStore credentials;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(10), std::chrono::seconds(20)}};
  platform::PosixProcessSpawner spawner;
  platform::NoGameWindows windows;
  platform::LinuxFileSystem catalog_files;
  const catalog::Catalog catalog{http, clock, catalog_files, data.path()};
  const skins::Skins skins{http, clock};
  const crash::Crash crash{};
  const Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins, crash};
  std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
  std::shared_ptr<model::Core> core;
  // 2^40 bytes, or 1 TiB, so space is no obstacle until a test lowers it.
  std::atomic<uint64_t> free{1ULL << 40};
};

TEST_F(InstallTest, InstallsTheVersionThroughItsFourSteps) {
  const Status installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();

  std::vector<std::string> phases;
  for (const json& record : operations()) {
    // Only neighbouring repeats are merged, so a phase that came back later would appear twice and
    // fail the comparison.
    if (phases.empty() || phases.back() != record["phase"]) phases.push_back(record["phase"]);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"planning", "downloading", "runtime", "verifying", "ready"}));
  std::vector<std::string> steps;
  for (const json& record : operations()) {
    const std::string message = record["message"];
    if (message.starts_with("Step") || record["phase"] == "ready") steps.push_back(message);
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{
                "Step 1 of 4 \u00b7 Resolving official metadata", "Step 2 of 4 \u00b7 Downloading and verifying files",
                "Step 3 of 4 \u00b7 Preparing Java 17", "Step 4 of 4 \u00b7 Preparing natives and installation receipt",
                "Installation verified. Your world is ready."}));

  const Plan plan = receipt();
  EXPECT_EQ(plan.artifacts.size(), 305u) << "3 jars, natives, client, index, 300 objects, logging";
  EXPECT_EQ(plan.java, 17u);
  EXPECT_EQ(
      model::read_whole_file(data / "games" / testing::kGameId / "natives" / testing::kInstallableNative).value_or(""),
      "native library bytes");
  EXPECT_FALSE(fs::exists(data / "games" / testing::kGameId / "natives.tolm-new"));
  EXPECT_TRUE(find_verified_runtime(data.path(), 17).has_value());
  EXPECT_TRUE(game().installed);
  EXPECT_EQ(game().verified, format_rfc3339(TickingClock::kNow));
  EXPECT_EQ(game().verified, "2025-01-02T03:04:05+00:00");

  uint64_t total = 0;
  for (const Artifact& artifact : plan.artifacts) total += artifact.size;
  uint64_t most = 0;
  for (const json& record : operations()) {
    // The announcement of step 2 shares this phase but is no progress report, so its numbers are
    // left out.
    if (record["phase"] != "downloading" || record["message"].get<std::string>().starts_with("Step")) continue;
    EXPECT_EQ(record["total"], total);
    EXPECT_EQ(record["id"], testing::kGameId);
    most = std::max<uint64_t>(most, record["done"]);
  }
  // The highest `done` equals the total only if some report reached it and none went beyond, so
  // bytes counted twice would show.
  EXPECT_EQ(most, total);
}

TEST_F(InstallTest, ASecondInstallFetchesNoFileAndCountsEverySize) {
  ASSERT_TRUE(install().ok());
  const size_t first = file_gets();
  // Spoils the unpacked folder both ways, with one file gone and, on the next line, one folder too
  // many. The install has to put it right from the jar it already has, since the count of
  // downloads may not grow.
  fs::remove(data / "games" / testing::kGameId / "natives" / testing::kInstallableNative);
  fs::create_directories(data / "games" / testing::kGameId / "natives" / "stale");
  // Otherwise the reports of the first install would remain in `operations()` and could satisfy
  // the checks below by themselves.
  shell->clear();

  const Status again = install();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(file_gets(), first);
  uint64_t most = 0;
  uint64_t files = 0;
  for (const json& record : operations()) {
    if (record["phase"] != "downloading") continue;
    most = std::max<uint64_t>(most, record["done"]);
    files = std::max<uint64_t>(files, record["files"]);
  }
  uint64_t total = 0;
  for (const Artifact& artifact : receipt().artifacts) total += artifact.size;
  EXPECT_EQ(most, total);
  EXPECT_GE(files, 300u);
  const fs::path natives = data / "games" / testing::kGameId / "natives";
  EXPECT_TRUE(fs::exists(natives / testing::kInstallableNative)) << "unpacked again";
  EXPECT_FALSE(fs::exists(natives / "stale")) << "an earlier natives folder is replaced whole";
}

// A file of the receipt's size but other bytes (here a jar with one byte changed) is no longer
// what the install fetched: installing again downloads it once more and only it.
TEST_F(InstallTest, AFileOfTheRightSizeWithOtherBytesIsDownloadedAgain) {
  ASSERT_TRUE(install().ok());
  const size_t first = file_gets();
  const std::vector<Artifact> artifacts = receipt().artifacts;
  const auto changed_one = std::find_if(artifacts.begin(), artifacts.end(),
                                        [](const Artifact& a) { return a.path.ends_with(".jar") && a.size > 0; });
  ASSERT_NE(changed_one, artifacts.end());
  const fs::path jar = data / changed_one->path;
  const std::string fetched = testing::read_file(jar);
  ASSERT_FALSE(fetched.empty());
  std::string changed = fetched;
  // Flipping bit 0x20 changes the byte but not the length, as when `A` (0x41) becomes `a` (0x61).
  // A comparison of sizes alone would accept the jar. The assertion that the text is not empty
  // keeps the index valid.
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
  testing::write_file(jar, changed);

  const Status again = install();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(file_gets(), first + 1);
  EXPECT_EQ(testing::read_file(jar), fetched);
}

TEST_F(InstallTest, FreeSpaceEqualToTheDiskNeedPasses) {
  const Result<Plan> plan = build_plan(engine, *core, kVersion, std::nullopt);
  ASSERT_TRUE(plan.ok()) << plan.error();
  // One byte short must fail and equality must pass, which fixes the boundary exactly. The
  // megabytes in the message are rounded down: a need of 3,000,000 bytes would read as 2 MB.
  free = plan->disk - 1;
  // A refused install runs twice here, once for `ok()` and once for the text, so the refusal has
  // to be repeatable.
  EXPECT_EQ(install().ok() ? "(ok)" : install().error(),
            "Not enough space. Need approximately " + std::to_string(plan->disk / 1'048'576) + " MB of working space.");
  EXPECT_FALSE(game().installed);
  free = plan->disk;
  const Status installed = install();
  EXPECT_TRUE(installed.ok()) << installed.error();
}

TEST_F(InstallTest, ACancelDuringTheDownloadsKeepsTheVerifiedFiles) {
  const Plan plan = build_plan(engine, *core, kVersion, std::nullopt).value();
  // The logging file is held mid-body until the client jar, asked for before it, is in place.
  const auto find = [&](const char* suffix) {
    return *std::find_if(plan.artifacts.begin(), plan.artifacts.end(),
                         [&](const Artifact& artifact) { return artifact.path.ends_with(suffix); });
  };
  const Artifact logging = find("client-1.12.xml");
  const Artifact client = find("client.jar");
  auto latch = std::make_shared<testing::Latch>();
  testing::Reply held = testing::Reply::text(200, "<Configuration/>");
  held.latch = latch;
  held.latch_at = 1;
  const std::string logging_path = logging.url.substr(logging.url.find('/', 8));
  services.on("piston-data.mojang.com", logging_path, {held});
  std::jthread canceller([&] {
    latch->wait_until_reached();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline turns a client jar that does not arrive into a failed assertion below instead
    // of a hang: after 30 seconds the cancel and the release happen anyway.
    while (!fs::exists(data / client.path) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The flag goes up before the held reply is let go. In the other order the download could
    // finish and the install run on before the cancel is seen.
    core->cancel = true;
    latch->open();
  });
  const Status cancelled = install();
  // Joined before the flag is lowered further down; a canceller still running could raise it again
  // during the second attempt.
  canceller.join();
  EXPECT_EQ(cancelled.ok() ? "(ok)" : cancelled.error(), kCancelled);
  EXPECT_FALSE(game().installed);
  EXPECT_FALSE(fs::exists(data / "games" / testing::kGameId / kReceiptFileName));

  std::vector<const Artifact*> kept;
  for (const Artifact& artifact : plan.artifacts) {
    if (fs::exists(data / artifact.path)) kept.push_back(&artifact);
  }
  ASSERT_TRUE(fs::exists(data / client.path));
  EXPECT_FALSE(fs::exists(data / logging.path));
  const auto gets_of = [&](const Artifact& artifact) {
    const std::string host = artifact.url.substr(8, artifact.url.find('/', 8) - 8);
    return services.requests(host, artifact.url.substr(artifact.url.find('/', 8))).size();
  };
  std::vector<size_t> before;
  // One count for each kept file, in the order of `kept`, so the same index pairs them in the last
  // loop.
  for (const Artifact* artifact : kept) before.push_back(gets_of(*artifact));
  core->cancel = false;
  // Replaces the held reply with a plain one, so the second attempt can fetch the logging file
  // without the latch.
  services.on("piston-data.mojang.com", logging_path, {testing::Reply::text(200, "<Configuration/>")});
  const Status resumed = install();
  ASSERT_TRUE(resumed.ok()) << resumed.error();
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(gets_of(*kept[i]), before[i]) << kept[i]->path;
}

// A size left at 0 would weaken later checks: the receipt file check then accepts any length above
// zero, and the repair planning turns the file down once it is damaged. The receipt therefore has
// to carry the length of the downloaded jar.
TEST_F(InstallTest, ALibraryOfUnknownSizeGetsItsSizeFromTheDiskInTheReceipt) {
  const std::string jar = testing::zip_archive({{.name = "Unsized.class", .data = "class bytes"}});
  testing::VersionDocument with_maven = testing::installable_version("1.20.4-maven");
  with_maven.library(testing::Library("tolm.test:unsized:1").maven(testing::kFabricMavenBase, jar));
  universe.add(with_maven);
  // The server answers no HEAD for it, so the plan has no size for the jar.
  const auto bytes = std::make_shared<const std::string>(jar);
  services.on("maven.fabricmc.net", "/" + testing::maven_path("tolm.test:unsized:1"),
              [bytes](const testing::LoggedRequest& request) {
                // HEAD gets a 405 while GET is served as usual, so the jar can be downloaded
                // though its size cannot be learned beforehand.
                return request.method == "HEAD" ? testing::Reply::text(405, "") : testing::file_reply(bytes, request);
              });
  core->state.with([](model::Data& library) { library.games[0].version = "1.20.4-maven"; });
  const Plan plan = build_plan(engine, *core, "1.20.4-maven", std::nullopt).value();
  const auto unsized = [](const Plan& of) {
    return *std::find_if(of.artifacts.begin(), of.artifacts.end(),
                         [](const Artifact& artifact) { return artifact.path.ends_with("unsized-1.jar"); });
  };
  // Stops the test if the plan already knows the size, because the check of the receipt would then
  // prove nothing.
  ASSERT_EQ(unsized(plan).size, 0u) << "no size in the metadata, on disk or from a HEAD";

  const Status installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(unsized(receipt()).size, jar.size());
}

// A natives jar unpacks without what its library excludes, and with two files for two names
// that differ only in letter case.
TEST_F(InstallTest, NativesLeaveOutTheirExclusionsAndKeepNamesOfEitherCase) {
  testing::VersionDocument with_natives = testing::installable_version("1.20.4-natives", 1);
  testing::Library natives("tolm.test:natives:1");
  // The excluded prefix `META-INF/` covers `META-INF/TOLM.SF`. The two `.so` files differ in
  // content as well as in case, so if one overwrote the other, one of the reads below would return
  // the wrong text.
  natives
      .natives("linux", "natives-linux",
               testing::zip_archive({{.name = "META-INF/TOLM.SF", .data = "signature"},
                                     {.name = "libtolm.so", .data = "lower"},
                                     {.name = "libTOLM.so", .data = "upper"}}))
      .set("extract", {{"exclude", {"META-INF/"}}});
  with_natives.library(natives);
  universe.add(with_natives);
  core->state.with([](model::Data& library) { library.games[0].version = "1.20.4-natives"; });

  const Status installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  const fs::path folder = data / "games" / testing::kGameId / "natives";
  EXPECT_EQ(model::read_whole_file(folder / "libtolm.so").value_or(""), "lower");
  EXPECT_EQ(model::read_whole_file(folder / "libTOLM.so").value_or(""), "upper");
  EXPECT_FALSE(fs::exists(folder / "META-INF/TOLM.SF"));
  EXPECT_TRUE(fs::exists(folder / testing::kInstallableNative)) << "the other library's natives beside them";
}

// The files the install writes are flushed one by one, with the folders that gained them, and
// nothing else of the file system: after a power cut just past the install every file under the
// data directory is whole, the flushes all coming before the receipt that vouches for them.
TEST_F(InstallTest, EveryFileWrittenIsOnTheDiskBeforeTheReceiptAndNothingElseIsWaitedFor) {
  auto files = std::make_shared<testing::FaultFileSystem>();
  model::Game game = testing::sample_game();
  game.version = kVersion;
  core = testing::core_with_games(data.path(), {game}, shell, files);
  // Settles what the setup wrote, so a loss found later belongs to the install. The baseline taken
  // next keeps this flush of the whole disk out of the scan, which would otherwise report it.
  ASSERT_TRUE(files->sync_file_system(data.path()).ok()) << "the disk settled before the install";
  const size_t before = files->calls().size();

  const Status installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();

  std::vector<fs::path> everything;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data.path())) {
    if (entry.is_regular_file()) everything.push_back(entry.path());
  }
  // A walk that found few or no files would let the power-cut check pass without showing anything.
  ASSERT_GT(everything.size(), 300u);
  EXPECT_EQ(files->lost_in_power_cut(everything, data.path()), std::vector<fs::path>{});

  const fs::path receipt_file = data / "games" / testing::kGameId / kReceiptFileName;
  const std::vector<testing::FaultFileSystem::Call> calls = files->calls();
  // Stays 0 if no rename onto the receipt is found. The last comparison then fails, since no index
  // is below 0. The calls are walked in order, so the other index ends at the latest data flush.
  size_t receipt_at = 0;
  size_t last_data_flush = 0;
  size_t data_flushes = 0;
  for (size_t i = before; i < calls.size(); ++i) {
    EXPECT_NE(calls[i].name, "sync_file_system") << "a flush of everything on the disk";
    if (calls[i].name == "sync_file_data") {
      last_data_flush = i;
      ++data_flushes;
    }
    if (calls[i].name.starts_with("rename") && calls[i].other == receipt_file) receipt_at = i;
  }
  EXPECT_GE(data_flushes, receipt().artifacts.size()) << "each file of the receipt at least";
  EXPECT_LT(last_data_flush, receipt_at);
}

// An install that finds every file in place (a version without natives to unpack) writes none,
// and then flushes none: only its small documents are written again (the runtime's descriptor,
// the receipt, state.json), each flushed with its folder as every atomic write is.
TEST_F(InstallTest, AnInstallThatWroteNothingFlushesNothing) {
  testing::VersionDocument plain = testing::installable_version("1.20.4-plain", 3);
  // An install unpacks natives again even when their jar is in place, as the second-install test
  // shows, and that is a write. Leaving those libraries out gives a version whose second install
  // has no such work.
  json libraries = json::array();
  for (const json& library : plain.value()["libraries"]) {
    if (!library.contains("natives")) libraries.push_back(library);
  }
  plain.set("libraries", libraries);
  universe.add(plain);
  auto files = std::make_shared<testing::FaultFileSystem>();
  model::Game game = testing::sample_game();
  game.version = "1.20.4-plain";
  core = testing::core_with_games(data.path(), {game}, shell, files);
  const Status first = install();
  ASSERT_TRUE(first.ok()) << first.error();
  const size_t before = files->calls().size();

  const Status again = install();
  ASSERT_TRUE(again.ok()) << again.error();
  std::vector<std::string> flushes;
  const std::vector<testing::FaultFileSystem::Call> calls = files->calls();
  for (size_t i = before; i < calls.size(); ++i) {
    const std::string& name = calls[i].name;
    // The prefix catches names such as `sync_folder` and `sync_file_data`; the other two do not
    // begin with it and are listed. In the expected result `.` is the data folder itself, which
    // holds `state.json`, flushed after the receipt's folder.
    if (name.starts_with("sync") || name == "writer_sync" || name == "start_write_back") {
      flushes.push_back(name + " " + calls[i].path.lexically_relative(data.path()).generic_string());
    }
  }
  // The runtime's descriptor and the catalog's caches hold the services' same answers again, so
  // the planning rewrites none of them.
  EXPECT_EQ(flushes, (std::vector<std::string>{"sync_folder games/" + std::string(testing::kGameId), "sync_folder ."}));
}

// Arms a removal of every game once the last step begins; the removal happens when the install
// next reads the wall clock, which it does only to stamp `verified`.
class ArmingShell : public testing::RecordingShell {
 public:
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    if (event == "operation" && payload["phase"] == "verifying") armed = true;
    RecordingShell::emit(event, payload);
  }
  std::atomic<bool> armed{false};
};

// Covers a removal between writing the receipt and saving the library. The install reports the
// missing game and leaves the receipt it already wrote, while no `state.json` appears.
TEST_F(InstallTest, AGameRemovedBeforeTheLastStepIsNotSaved) {
  auto arming = std::make_shared<ArmingShell>();
  model::Game game = testing::sample_game();
  game.version = kVersion;
  core = testing::core_with_games(data.path(), {game}, arming);
  clock.on_now = [&] {
    // Readings before the last step pass through because the flag is still down. Once it is up,
    // each reading clears the list again, which changes nothing when it is already empty.
    if (arming->armed) core->state.with([](model::Data& library) { library.games.clear(); });
  };
  const Status installed = install();
  EXPECT_EQ(installed.ok() ? "(ok)" : installed.error(), "Game removed");
  EXPECT_TRUE(fs::exists(data / "games" / testing::kGameId / kReceiptFileName));
  EXPECT_FALSE(fs::exists(data / "state.json"));
}

}  // namespace
}  // namespace tolm::engine
