// install_update and check_update against a release feed on the loopback services: the swap of
// the executable with its recovery copy and signature, the progress events, every way a release
// is refused with the executable left as it was, the recovery copy of the library, what a killed
// installation left as the next start settles it, and a release published as the README says,
// signed with the real minisign tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/os_error.h"
#include "model/busy_lease.h"
#include "network/url.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/restart.h"
#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/library_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/updates.h"

namespace tolm::updates {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kNewProgram;
using testing::kOldProgram;
using testing::parts_with;
using testing::PublishedRelease;
using testing::SigningKey;

// Turns either outcome into one string, so a single EXPECT_EQ checks success and error text alike
// and a mismatch prints what came instead. A command that succeeds with JSON null gives "(answered
// null)".
std::string install_error_of(const Result<json>& reply) {
  return reply.ok() ? "(answered " + reply.value().dump() + ")" : reply.error();
}

// Each test gets an old executable in a temporary opt folder, a data directory with one game and
// one report, a signing key, and an Updates whose callbacks read the fixture's members when
// called. A test therefore changes config, the spawner or core first and then calls install().
class InstallUpdateTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so target and data are usable. The report
  // gives the recovery copy something to hold besides the library.
  InstallUpdateTest() {
    fs::create_directories(target.parent_path());
    tolm::testing::write_file(target, kOldProgram);
    fs::permissions(target, fs::perms(0755));
    tolm::testing::write_file(data.path() / "reports" / "TOLM-ABCD-12.zip", "report");
  }

  // Publishes `release` signed with the configured key (or as `parts` say).
  void publish(PublishedRelease release, const testing::SignatureParts& parts = {}) {
    // A signature set by the test is kept and `parts` then has no effect. An empty one is replaced
    // here, so a release without a signature has to go through testing::publish directly.
    if (release.signature.empty()) release.signature = testing::sign(key, release.file, parts);
    testing::publish(services, release);
  }

  // Reads core at the time of the call, so a test may put another core in its place first.
  Result<json> install() { return install_update(updates, *core); }

  // Names beside the executable other than the three an installation may leave: the program, its
  // recovery copy and its signature. They come in directory order, which is unspecified, so a
  // caller expecting several must sort them.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name != "tolm" && name != "tolm.previous" && name != "tolm.minisig") names.push_back(name);
    }
    return names;
  }

  // The executable still the old file, whole and executable, with nothing left beside it.
  void expect_untouched(const std::string& label) {
    EXPECT_EQ(tolm::testing::read_file(target), kOldProgram) << label;
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << label;
    EXPECT_EQ(leftovers(), std::vector<std::string>()) << label;
    // This holds just for tests that began without a signature file. A test that writes a former
    // one has to check its content itself.
    EXPECT_FALSE(fs::exists(signature_path(target))) << label;
    // The spawner's record is not cleared here, so a successful install earlier in the same test
    // would fail this check until the test clears it.
    EXPECT_TRUE(spawner.requests.empty()) << label;
  }

  std::vector<json> progress() const {
    std::vector<json> payloads;
    for (const auto& event : shell->events_named("update-progress")) payloads.push_back(json::parse(event.payload));
    return payloads;
  }

  // The order of these members matters, since C++ builds them as declared: target needs
  // program_dir, core needs data and shell, and config needs key.
  tolm::testing::FakeServices services;
  tolm::testing::TempDir program_dir;
  const fs::path target = program_dir.path() / "opt" / "tolm";
  tolm::testing::TempDataDir data;
  std::shared_ptr<tolm::testing::RecordingShell> shell = std::make_shared<tolm::testing::RecordingShell>();
  std::shared_ptr<model::Core> core =
      tolm::testing::core_with_games(data.path(), {tolm::testing::sample_game()}, shell);
  const SigningKey key = SigningKey::make(0x11);
  // The callback in `updates` returns this value at each call, so an edit between two calls takes
  // effect without building a new Updates.
  json config = {{"schema", 1}, {"updates", {{"endpoint", testing::kFeedUrl}, {"publicKey", key.configured()}}}};
  testing::RecordingSpawner spawner;
  tolm::testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper, network::Timeouts{std::chrono::seconds(30), std::chrono::seconds(30)}};
  tolm::testing::FakeClock clock;
  // Declared last because it is made from http and clock, and its callbacks reach config, target
  // and spawner through `this`.
  Updates updates{
      http, clock, [this] { return config; }, [this]() -> Result<fs::path> { return target; },
      [this](const fs::path& executable) { return platform::desktop::start_successor(spawner, executable); }};
};

TEST_F(InstallUpdateTest, ANewerReleaseReplacesTheExecutableKeepsTheOldOneAndStartsTheSuccessor) {
  publish({});
  ASSERT_EQ(install_error_of(install()), "(answered null)");

  EXPECT_EQ(tolm::testing::read_file(target), kNewProgram);
  EXPECT_EQ(tolm::testing::read_file(previous_copy_path(target)), kOldProgram);
  // Comparing with a second signing works because sign gives the same bytes again for the same key
  // and content.
  EXPECT_EQ(tolm::testing::read_file(signature_path(target)), testing::sign(key, kNewProgram));
  const Result<SignatureFile> written = read_signature(tolm::testing::read_file(signature_path(target)));
  ASSERT_TRUE(written.ok());
  // Checks the files on disk together: the stored signature must fit the installed executable
  // under the configured key, as a later start would find them.
  EXPECT_EQ(*check_file_signature(*read_configured_key(key.configured()), *written, target), SignatureCheck::kValid);
  // Has to come before the program is run below, because the tolm.ran file which that run creates
  // would count as a leftover.
  EXPECT_EQ(leftovers(), std::vector<std::string>());
  // The new file runs: it is whole and executable.
  ASSERT_EQ(std::system(("'" + target.string() + "'").c_str()), 0);
  EXPECT_TRUE(fs::exists(fs::path(target) += ".ran"));

  ASSERT_EQ(spawner.requests.size(), 1u);
  EXPECT_EQ(spawner.requests[0].argv[0], target.string());
  EXPECT_EQ(spawner.requests[0].argv[1], "--restart-of");
  ASSERT_EQ(shell->calls_named("quit").size(), 1u);
  // Status 0 means the old process ends normally, leaving the successor that was just requested to
  // take over.
  EXPECT_EQ(shell->calls_named("quit")[0].args, (nlohmann::ordered_json{{"status", 0}}));

  const std::vector<json> events = progress();
  // Two events are needed before the code below may index the last and the one before it.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), (json{{"installing", true}}));
  const size_t size = std::string(kNewProgram).size();
  // The last download event must report the full size as both the amount and the total, and the
  // installing event comes after it.
  EXPECT_EQ(events[events.size() - 2], (json{{"downloaded", size}, {"total", size}}));
  EXPECT_FALSE(core->busy.load()) << "the flag is given back when the command answers";
}

TEST_F(InstallUpdateTest, AFileWithoutAnnouncedLengthReportsNoTotalAndGrowsChunkByChunk) {
  std::string large(300'000, 'x');
  // The 18 inserted bytes keep the file a valid script: it exits at its second line, and the final
  // # turns the 300,000 x's into a comment. The download is thus 300,018 bytes long.
  large.insert(0, "#!/bin/sh\nexit 0\n#");
  publish({.file = large, .chunked = true});
  ASSERT_EQ(install_error_of(install()), "(answered null)");
  const std::vector<json> events = progress();
  ASSERT_GE(events.size(), 3u);
  uint64_t last = 0;
  // Stops one short of the end, because the last event is the installing one and carries no byte
  // counts. Starting from 0, each amount must exceed the one before, so an empty or repeated
  // report fails.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["total"], nullptr) << events[i];
    EXPECT_GT(events[i]["downloaded"].get<uint64_t>(), last);
    last = events[i]["downloaded"].get<uint64_t>();
  }
  EXPECT_EQ(last, large.size());
  EXPECT_EQ(events.back(), (json{{"installing", true}}));
  EXPECT_EQ(tolm::testing::read_file(target), large);
}

TEST_F(InstallUpdateTest, AnEqualOrOlderReleaseIsNoUpdate) {
  // The third version differs from the running 1.9.0 in its build metadata alone, which semantic
  // versioning leaves out of the ordering, so it counts as equal.
  for (const char* version : {"1.9.0", "1.8.2", "1.9.0+rebuilt"}) {
    publish({.version = version});
    EXPECT_EQ(install_error_of(install()), "No update available") << version;
    EXPECT_EQ(install_error_of(check_update(updates)), R"((answered {"available":false,"current":"1.9.0"}))")
        << version;
    expect_untouched(version);
  }
}

TEST_F(InstallUpdateTest, CheckUpdateAnswersTheNewerReleaseAndOneFixedTextForAnyFailure) {
  publish({});
  EXPECT_EQ(install_error_of(check_update(updates)),
            R"((answered {"available":true,"current":"1.9.0","date":"2026-12-16T10:00:00+00:00",)"
            R"("notes":"Signed and swapped.","version":"1.9.1"}))");
  // The text is not empty, so the fixture's publish leaves it unsigned and serves it as the
  // signature. It has a comment line but no signature data.
  publish({.signature = "untrusted comment: x\n"});
  EXPECT_EQ(install_error_of(check_update(updates)),
            "Couldn't reach TOLM's update feed. Check your connection and try again.");
  // The same release gives two texts: the check hides the cause behind its general message, while
  // the install names it.
  EXPECT_EQ(install_error_of(install()), kSignatureUnreadable) << "the install answers the updater's own text";
  expect_untouched("unreadable signature");
}

// Each row spoils one thing about an otherwise good release. A row either brings its own signature
// in `release` or lets publish sign the file with the changes in `parts`; the last three rows keep
// a good signature and spoil the transfer instead.
TEST_F(InstallUpdateTest, ARefusedReleaseLeavesTheExecutableByteIdenticalAndNoPartFile) {
  const SigningKey other = SigningKey::make(0x22);
  struct Case {
    const char* label;
    PublishedRelease release;
    testing::SignatureParts parts;
    std::string message;
  };
  // The served file stays intact and the signature is made over this altered copy. To the check
  // that is the same as a file changed after signing: the two differ by one bit in byte 12.
  std::string flipped = kNewProgram;
  flipped[12] ^= 1;
  const std::vector<Case> cases = {
      {"a flipped byte", {.signature = testing::sign(key, flipped)}, {}, kUpdateSignatureMismatch},
      {"another key id",
       {},
       parts_with([&](auto& p) { p.signed_as = &other; }),
       "The update is signed with another key than TOLM's."},
      {"signed by another key", {.signature = testing::sign(other, kNewProgram)}, {}, kUpdateSignedByOtherKey},
      {"an edited trusted comment",
       {},
       parts_with([](auto& p) { p.edited_comment = "timestamp:1765929600\tversion:1.9.1\tedited"; }),
       "The downloaded update does not match its signature."},
      {"an edited global signature", {}, parts_with([](auto& p) { p.flip_global = true; }), kUpdateSignatureMismatch},
      {"another version", {}, parts_with([](auto& p) { p.trusted_comment = "version:1.9.2"; }), kUpdateForOtherVersion},
      {"no version",
       {},
       parts_with([](auto& p) { p.trusted_comment = "timestamp:1765929600"; }),
       kUpdateForOtherVersion},
      {"the legacy form",
       {},
       parts_with([](auto& p) { p.prehashed = false; }),
       "The update's signature is of an old form that TOLM refuses."},
      {"a 404", {.file_status = 404}, {}, "Download request failed with status: 404"},
      {"a size announced past 512 MiB",
       {.declared_length = kLargestUpdate + 1},
       {},
       "The update is larger than any TOLM release can be (512 MiB), so it was not installed."},
      {"a download cut midway",
       {.declared_length = std::string(kNewProgram).size() + 100},
       {},
       "The update download was cut off. Try again; the download starts over from the beginning."},
  };
  for (const Case& c : cases) {
    // Drops the calls and events recorded for the previous row, so the quit check below speaks of
    // this row alone.
    shell->clear();
    publish(c.release, c.parts);
    EXPECT_EQ(install_error_of(install()), c.message) << c.label;
    expect_untouched(c.label);
    EXPECT_TRUE(shell->calls_named("quit").empty()) << c.label;
    // A refusal has to give the flag back, or the next row would be answered as blocked instead of
    // with its own message.
    EXPECT_FALSE(core->busy.load()) << c.label;
  }
  // No signature at all fails the check, before anything is downloaded.
  testing::publish(services, {});
  EXPECT_EQ(install_error_of(install()), kReleaseNotSigned);
  // The log runs over the whole test. One request for each of the 11 rows shows that those
  // refusals came after the file was asked for, and that the unsigned release added no request.
  EXPECT_EQ(services.requests(testing::kAssets, "/assets/tolm").size(), cases.size())
      << "the file is not asked for without a signature";
  expect_untouched("no signature");
}

// Calls install_release directly, because size_cap can be set there: 100,000 bytes let a file of
// 300,018 pass the limit without a download of 512 MiB.
TEST_F(InstallUpdateTest, ADownloadGrowingPastTheCapStopsBeforeItsExcessIsWritten) {
  std::string large(300'000, 'x');
  large.insert(0, "#!/bin/sh\nexit 0\n#");
  // Chunked, so no length is announced and the limit can be met just by counting the bytes as they
  // arrive.
  publish({.file = large, .chunked = true});
  const std::string file_url = std::string("https://") + testing::kGithub + "/tolm/tolm/releases/download/v1.9.1/tolm";
  const Result<std::optional<Release>> release =
      read_release_manifest(testing::release_manifest("1.9.1", file_url, testing::sign(key, large)), "1.9.0");
  // Two things are checked: the manifest was readable, and it held a release newer than 1.9.0. The
  // optional must have a value before it is dereferenced below.
  ASSERT_TRUE(release.ok() && *release) << install_error_of(Result<json>(release.failure()));
  platform::LinuxFileSystem files;
  std::vector<json> payloads;
  const SelfUpdate update{.http = http,
                          .files = files,
                          .target = target,
                          .progress = [&](const json& payload) { payloads.push_back(payload); },
                          .start_successor = [](const fs::path&) { return ok_status(); },
                          .size_cap = 100'000};
  const Status installed = install_release(update, *read_configured_key(key.configured()), **release);
  EXPECT_EQ(installed.ok() ? "(installed)" : installed.error(), kUpdateTooLarge);
  expect_untouched("past the cap");
  ASSERT_FALSE(payloads.empty());
  // An event without a downloaded amount counts as 0 and passes. The others must stay within the
  // cap, so the chunk that would cross it is not reported as progress.
  for (const json& payload : payloads) EXPECT_LE(payload.value("downloaded", uint64_t{0}), 100'000u) << payload;
}

TEST_F(InstallUpdateTest, ACutDownloadIsAskedForAgainFromItsStart) {
  // Announces 100 bytes more than are sent, so the connection ends before the promised length is
  // reached.
  publish({.declared_length = std::string(kNewProgram).size() + 100});
  EXPECT_EQ(install_error_of(install()), kUpdateDownloadCut);
  publish({});
  ASSERT_EQ(install_error_of(install()), "(answered null)");
  const std::vector<tolm::testing::LoggedRequest> asked = services.requests(testing::kAssets, "/assets/tolm");
  ASSERT_EQ(asked.size(), 2u);
  // Without a Range header the server is asked for the whole file, so no bytes of the cut attempt
  // are carried over.
  EXPECT_EQ(asked[1].header("Range"), std::nullopt);
  EXPECT_EQ(tolm::testing::read_file(target), kNewProgram);
}

// By the time the successor is refused, the new file and signature are in place, so this covers
// the way back. The fixture's expect_untouched does not fit, as it wants no signature file, and
// here the former one must return.
TEST_F(InstallUpdateTest, ASuccessorThatCannotStartPutsTheOldExecutableAndSignatureBack) {
  tolm::testing::write_file(signature_path(target), "former signature\n");
  spawner.refusal = "Permission denied (os error 13)";
  publish({});
  EXPECT_EQ(install_error_of(install()), "Permission denied (os error 13)");
  EXPECT_EQ(tolm::testing::read_file(target), kOldProgram);
  EXPECT_EQ(tolm::testing::read_file(signature_path(target)), "former signature\n");
  EXPECT_FALSE(fs::exists(previous_copy_path(target))) << "the recovery copy went back in place";
  EXPECT_TRUE(shell->calls_named("quit").empty());
}

// The program's folder as one without write permission looks to a process (of any user): the
// part file cannot be made there. Everything else goes to the real file system.
class UnwritableProgramFolder final : public platform::FileSystem {
 public:
  // The folder is compared with parent_path() as written, so it must be given in the same form as
  // the update's own paths.
  explicit UnwritableProgramFolder(fs::path folder) : folder_(std::move(folder)) {}
  Status create_folders(const fs::path& p) override { return real_.create_folders(p); }
  Result<bool> create_folder(const fs::path& p) override { return real_.create_folder(p); }
  Status rename(const fs::path& a, const fs::path& b) override { return real_.rename(a, b); }
  Result<platform::RenameOutcome> rename_no_replace(const fs::path& a, const fs::path& b) override {
    return real_.rename_no_replace(a, b);
  }
  Status remove(const fs::path& p) override { return real_.remove(p); }
  Status remove_tree(const fs::path& p) override { return real_.remove_tree(p); }
  Status copy_file(const fs::path& a, const fs::path& b) override { return real_.copy_file(a, b); }
  Status write_file(const fs::path& p, std::string_view bytes) override { return real_.write_file(p, bytes); }
  Status write_file_in_place(const fs::path& p, std::string_view bytes) override {
    return real_.write_file_in_place(p, bytes);
  }
  Result<std::unique_ptr<platform::FileWriter>> open_output(const fs::path& p,
                                                            platform::OutputFile::Mode mode) override {
    // Refuses files directly in the folder and nothing deeper. The other calls, write_file among
    // them, still succeed there, so the test depends on the part file being opened through
    // open_output.
    if (p.parent_path() == folder_) return os_failure(EACCES);
    return real_.open_output(p, mode);
  }
  Status sync_folder(const fs::path& p) override { return real_.sync_folder(p); }
  Status sync_file_system(const fs::path& p) override { return real_.sync_file_system(p); }
  Status set_permissions(const fs::path& p, fs::perms mode) override { return real_.set_permissions(p, mode); }
  Status sync_file(const fs::path& p) override { return real_.sync_file(p); }

 private:
  fs::path folder_;
  platform::LinuxFileSystem real_;
};

TEST_F(InstallUpdateTest, AnUnwritableFolderFailsBeforeDownloading) {
  // The same shell and data directory go into the new core; the file system alone differs.
  // install() reads core when called, so `updates` needs no change.
  core = tolm::testing::core_with_games(data.path(), {tolm::testing::sample_game()}, shell,
                                        std::make_shared<UnwritableProgramFolder>(target.parent_path()));
  publish({});
  EXPECT_EQ(install_error_of(install()), "TOLM can't update itself here: its folder is not writable.");
  // The part file must be opened before the request is sent, or the user would wait for a download
  // that has nowhere to go.
  EXPECT_TRUE(services.requests(testing::kAssets, "/assets/tolm").empty()) << "nothing was downloaded";
  expect_untouched("unwritable");
}

// Each row writes the files that a process killed at one point leaves behind, runs the start's
// cleanup, and names the signature expected afterwards. What decides is whether the staged
// signature fits the executable now in place.
TEST_F(InstallUpdateTest, TheStartSettlesWhatAKilledInstallationLeft) {
  const std::string signed_new = testing::sign(key, kNewProgram);
  const fs::path folder = target.parent_path();
  struct Case {
    const char* label;
    std::function<void()> left;
    std::optional<std::string> signature;  // the signature file afterwards; none: absent
  };
  const std::vector<Case> cases = {
      {"a download cut by the kill",
       [&] { tolm::testing::write_file(update_part_path(target, "1.9.1"), "half a download"); }, std::nullopt},
      {"a kill between the swap and the signature's move",
       [&] {
         // The executable is already the new one, so the staged signature fits it and is moved
         // into place.
         tolm::testing::write_file(target, kNewProgram);
         tolm::testing::write_file(staged_signature_path(target, "1.9.1"), signed_new);
       },
       signed_new},
      {"a kill before the swap",
       [&] {
         // The executable is still the old one, so the staged signature does not fit. It goes away
         // with the part file, and the former signature stays.
         tolm::testing::write_file(signature_path(target), "former signature\n");
         tolm::testing::write_file(update_part_path(target, "1.9.1"), kNewProgram);
         tolm::testing::write_file(staged_signature_path(target, "1.9.1"), signed_new);
       },
       "former signature\n"},
      {"a staged signature in a build without a key",
       [&] {
         // A number where the key text belongs leaves nothing to check against. The staged
         // signature would fit the new executable, yet it is removed and not put in place.
         config["updates"]["publicKey"] = 0;
         tolm::testing::write_file(target, kNewProgram);
         tolm::testing::write_file(staged_signature_path(target, "1.9.1"), signed_new);
       },
       std::nullopt},
      {"the temporaries of the staged signature, the recovery copy and the signature",
       [&] {
         // Temporary names carry a random id before .tmp. The first belongs to an update's staged
         // file, the second to a file named after the program itself.
         tolm::testing::write_file(folder / ".tolm-update-1.9.1.0b1c3bbe-64f8-4a4b-9e3c-6f0e1a2b3c4d.tmp", "s");
         tolm::testing::write_file(folder / "tolm.0b1c3bbe-64f8-4a4b-9e3c-6f0e1a2b3c4d.tmp", "t");
       },
       std::nullopt},
  };
  platform::LinuxFileSystem files;
  for (const Case& c : cases) {
    // Starts each row from an empty folder, so nothing a former row left can hide or cause a
    // result.
    fs::remove_all(folder);
    fs::create_directories(folder);
    tolm::testing::write_file(target, kOldProgram);
    // Puts the key back, because one row replaces it and the later rows share the same config.
    config["updates"]["publicKey"] = key.configured();
    // Not the update's: kept.
    tolm::testing::write_file(folder / "notes.txt", "mine");
    // Its name matches a part file's pattern but it is a link and not a regular file, so the
    // cleanup must leave it alone.
    fs::create_symlink("notes.txt", folder / ".tolm-update-linked.part");
    c.left();
    settle_update_leftovers_at_start(updates, files);
    std::vector<std::string> left = leftovers();
    // Directory order is unspecified, so the names are sorted to match the expected list, where
    // the dot sorts before the letter n.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".tolm-update-linked.part", "notes.txt"})) << c.label;
    if (c.signature) {
      EXPECT_EQ(tolm::testing::read_file(signature_path(target)), *c.signature) << c.label;
    } else {
      EXPECT_FALSE(fs::exists(signature_path(target))) << c.label;
    }
  }
}

// The shell text of the README's section on publishing a release: its sh blocks, in order.
std::string publishing_commands() {
  const std::string readme = tolm::testing::read_file(fs::path(TOLM_SOURCE_DIR) / "README.md");
  const size_t start = readme.find("\n## Publishing a release\n");
  if (start == std::string::npos) return "";
  // Searching from start + 1 skips the section's own heading. The space after the two signs keeps
  // a ### subheading from ending the section early.
  const size_t end = readme.find("\n## ", start + 1);
  const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string commands;
  for (size_t at = section.find("```sh\n"); at != std::string::npos; at = section.find("```sh\n", at)) {
    // Steps over the six characters of the opening fence, so `at` stands on the first command.
    at += 6;
    const size_t close = section.find("```", at);
    // A block without a closing fence ends the search, and the commands gathered so far are
    // returned.
    if (close == std::string::npos) break;
    commands += section.substr(at, close - at) + "\n";
    at = close + 3;
  }
  return commands;
}

// Single quotes keep spaces and dollar signs in a path from being read by the shell. The path must
// not hold a single quote itself.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs `script` with /bin/sh -e in `folder`, with `shims` first on the PATH; its output goes to
// `log`. True when it exits 0.
bool run_shell(const std::string& script, const fs::path& folder, const fs::path& shims, const fs::path& log) {
  // Written beside the folder and not in it, so the script does not appear among the files that
  // the commands work on.
  const fs::path file = folder.parent_path() / "script.sh";
  tolm::testing::write_file(file, script);
  // With -e the script stops at its first failing command, so a later success cannot cover a
  // failure. Error output joins the log, which the caller prints when the run fails.
  const std::string command = "cd " + quoted(folder) + " && PATH=" + quoted(shims) + ":\"$PATH\" /bin/sh -e " +
                              quoted(file) + " >" + quoted(log) + " 2>&1";
  return std::system(command.c_str()) == 0;
}

// The manifest and the release file served where `endpoint` and the manifest's "url" point.
void serve_release(tolm::testing::FakeServices& services, const std::string& endpoint, const json& manifest,
                   const std::string& file) {
  const Result<network::Url> feed = network::Url::parse(endpoint);
  const Result<network::Url> url = network::Url::parse(manifest["platforms"]["linux-x86_64"]["url"].get<std::string>());
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on without
  // the replies below.
  ASSERT_TRUE(feed.ok() && url.ok());
  services.on(feed->host(), feed->path(), {tolm::testing::Reply::text(200, manifest.dump())});
  services.on(url->host(), url->path(), {tolm::testing::Reply::text(200, file)});
}

// Runs the README's own commands in a copy of the layout they need, then installs what they
// produced. A change to the README, the manifest format or the signature check that breaks the
// others shows up here.
TEST_F(InstallUpdateTest, AReleasePublishedAsTheReadmeSaysIsAcceptedAndAnotherTrustedCommentRefused) {
  // The tools are required: the test fails without them and does not skip, so the published steps
  // cannot go unchecked unnoticed.
  ASSERT_TRUE(fs::exists("/usr/bin/minisign")) << "minisign is missing (scripts/setup installs it)";
  ASSERT_TRUE(fs::exists("/usr/bin/jq")) << "jq is missing (scripts/setup installs it)";
  const std::string commands = publishing_commands();
  ASSERT_NE(commands.find("minisign -S"), std::string::npos) << "the README's section has no signing command";

  // The repository's root as the commands expect it, and a build that leaves the new program
  // where `cmake --build DIR` would have built it.
  tolm::testing::TempDir work;
  const fs::path root = work.path() / "tolm";
  fs::create_directories(root / "config");
  fs::copy_file(fs::path(TOLM_SOURCE_DIR) / "config" / "build-configuration.json",
                root / "config" / "build-configuration.json");
  const fs::path release_file = work.path() / "built";
  tolm::testing::write_file(release_file, kNewProgram);
  const fs::path shims = work.path() / "shims";
  // Stands in for the real build. With --build as the first argument it copies the prepared
  // program to DIR/tolm; a configuring call does nothing and still exits 0, so -e lets the script
  // go on.
  tolm::testing::write_file(shims / "cmake", "#!/bin/sh\nif [ \"$1\" = --build ]; then mkdir -p \"$2\" && cp " +
                                                 quoted(release_file) + " \"$2/tolm\"; fi\n");
  // The shell runs a command from the PATH just when the file is executable.
  fs::permissions(shims / "cmake", fs::perms(0755));
  const fs::path log = work.path() / "log.txt";
  ASSERT_TRUE(run_shell(commands, root, shims, log)) << tolm::testing::read_file(log);

  // From here the updater uses the endpoint and key that the commands wrote, not the fixture's.
  config = json::parse(tolm::testing::read_file(root / "release-configuration.json"));
  // A minisign public key file has 113 bytes: a comment line of 56 and a key line of 57, line ends
  // included. Base64 turns them into 38 groups of four, which is 152 characters. The key line
  // alone would be shorter.
  EXPECT_EQ(config["updates"]["publicKey"].get<std::string>().size(), 152u) << "the key file whole, in base64";
  const std::string endpoint = config["updates"]["endpoint"].get<std::string>();
  const json manifest = json::parse(tolm::testing::read_file(root / "latest.json"));
  serve_release(services, endpoint, manifest, kNewProgram);
  const Result<json> checked = check_update(updates);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked->value("version", ""), "1.9.1");
  ASSERT_EQ(install_error_of(install()), "(answered null)");
  EXPECT_EQ(tolm::testing::read_file(target), kNewProgram);
  // The manifest carries the signature in base64, but the file stored beside the executable must
  // be the tool's own output, byte for byte.
  EXPECT_EQ(tolm::testing::read_file(signature_path(target)),
            tolm::testing::read_file(root / "build-release" / "tolm.minisig"));

  // Signed by the same key with a trusted comment that names another version, or none.
  for (const char* signing : {R"(minisign -S -s tolm.key -m build-release/tolm -t "version:1.9.2")",
                              "minisign -S -s tolm.key -m build-release/tolm"}) {
    // Undoes the successful install before each round, since expect_untouched wants the old
    // program, no signature and no successor request. The recovery copy may stay, as leftovers()
    // does not count it.
    tolm::testing::write_file(target, kOldProgram);
    fs::remove(signature_path(target));
    spawner.requests.clear();
    // Signs the same program again, replacing the signature file that the loop reads next.
    ASSERT_TRUE(run_shell(std::string(signing) + "\n", root, shims, log)) << tolm::testing::read_file(log);
    json resigned = manifest;
    // Nothing else in the manifest changes, so version 1.9.1 is still offered and the trusted
    // comment is the one reason to refuse.
    resigned["platforms"]["linux-x86_64"]["signature"] =
        testing::base64(tolm::testing::read_file(root / "build-release" / "tolm.minisig"));
    serve_release(services, endpoint, resigned, kNewProgram);
    EXPECT_EQ(install_error_of(install()), "The update's signature is for another version.") << signing;
    expect_untouched(signing);
  }
}

TEST_F(InstallUpdateTest, ALeftoverPartFileOfAKilledRunIsRemoved) {
  tolm::testing::write_file(update_part_path(target, "1.9.1"), "half a download");
  // A part file of another version has a different name, so the new download would not overwrite
  // it. It has to be found and removed on its own.
  tolm::testing::write_file(update_part_path(target, "1.8.5"), "an older one");
  publish({});
  ASSERT_EQ(install_error_of(install()), "(answered null)");
  EXPECT_EQ(leftovers(), std::vector<std::string>());
  EXPECT_EQ(tolm::testing::read_file(target), kNewProgram);
}

TEST_F(InstallUpdateTest, TheLibraryAndReportsAreCopiedForRecoveryBeforeTheDownload) {
  // The 404 ends the install at the download, so copies found afterwards must have been made
  // before it.
  publish({.file_status = 404});
  (void)install();
  const fs::path recovery = data.path() / "update-recovery";
  EXPECT_EQ(tolm::testing::read_file(recovery / "reports" / "TOLM-ABCD-12.zip"), "report");
  EXPECT_EQ(tolm::testing::read_file(recovery / "state.json"), tolm::testing::read_file(data.path() / "state.json"))
      << "the same form as state.json";
  // Looks for the sample game's name, since two empty or equally wrong files would also pass the
  // comparison above.
  EXPECT_NE(tolm::testing::read_file(recovery / "state.json").find("\"name\": \"Survival\""), std::string::npos);

  // Without a reports folder the library copy is still written.
  fs::remove_all(data.path() / "reports");
  // Clears the first run's copies, so the state.json checked below must come from the second run.
  fs::remove_all(recovery);
  (void)install();
  EXPECT_TRUE(fs::exists(recovery / "state.json"));
  // One request for each of the two runs: a data directory without reports does not stop the
  // update.
  EXPECT_EQ(services.requests(testing::kAssets, "/assets/tolm").size(), 2u) << "and the download went ahead";
}

TEST_F(InstallUpdateTest, WhileItRunsNoOtherOperationOrInstallStarts) {
  // The flag is taken at the first step: a second install meets it, as a long operation would.
  publish({});
  // Holds the flag as another operation would, so install() must be refused. It is released below
  // before the real run.
  std::optional<model::BusyLease> held = model::BusyLease::take(*core);
  ASSERT_TRUE(held);
  EXPECT_EQ(install_error_of(install()), kUpdateBlocked);
  held->release();
  // A request made while the download runs meets the flag.
  std::string seen_busy = "never asked";
  // Starting the successor is a late step, after the download and the swap, so a flag seen set
  // here was not given back early. This callback takes the place of the one using the spawner and
  // reports success.
  updates.start_successor = [&](const fs::path&) {
    seen_busy = core->busy.load() ? "busy" : "free";
    return ok_status();
  };
  ASSERT_EQ(install_error_of(install()), "(answered null)");
  EXPECT_EQ(seen_busy, "busy");
  EXPECT_FALSE(core->busy.load());
}

TEST_F(InstallUpdateTest, ARunningGameIsRefusedFirst) {
  // With no update settings the install could not get a release either. The blocked answer
  // therefore shows that the running game is looked at before the configuration matters.
  config = json{{"schema", 1}};
  core->running.with([](auto& running) { running[tolm::testing::kGameId] = model::GameSession{.pid = 4242}; });
  EXPECT_EQ(install_error_of(install()), kUpdateBlocked);
  // The refusal must not leave the flag set, or operations after the game ends would stay blocked.
  EXPECT_FALSE(core->busy.load());
}

}  // namespace
}  // namespace tolm::updates
