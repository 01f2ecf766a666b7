/*
 * Runs download_verified against scripted network replies and a temporary directory, then checks
 * the message it returns, the requests it sent, the waits between attempts and the files it left.
 * The fixture serves one 5000-byte file with a known SHA-1, and a test usually plants a part file
 * or a destination, scripts replies, calls the download and compares. The request log and the
 * progress list last for a whole test, so table rows delete leftovers and count requests from a
 * snapshot. Rows that check waits make their own sleeper and client, so the recorded waits start
 * empty.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "network/network.h"
#include "storage/path_safety.h"
#include "support/digests.h"
#include "support/fake_services.h"
#include "support/fake_sleeper.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace tolm::network {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::FakeServices;
using testing::FakeSleeper;
using testing::LoggedRequest;
using testing::read_file;
using testing::Reply;
using testing::sha1_hex;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

constexpr const char* kHost = "piston-data.mojang.com";
constexpr const char* kPath = "/v1/objects/abc/client.jar";
// Joined from the two constants that are also given to the fake services, so the address asked for
// and the one scripted stay the same.
const std::string kUrl = std::string("https://") + kHost + kPath;

// Fills the string from a fixed seed, so equal sizes give equal bytes and a shorter pattern is a
// prefix of a longer one: pattern(4999) is the first 4999 bytes of the served file. The unsigned
// state wraps on overflow by definition, and the top byte is used because the low bits of such a
// generator repeat after short cycles.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x12345678;
  for (char& c : bytes) {
    state = state * 1'664'525 + 1'013'904'223;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class Download : public ::testing::Test {
 protected:
  // The default answer for the path. A later on() or serve_file() for the same host and path takes
  // its place, which is how single tests script failures.
  void SetUp() override { services.serve_file(kHost, kPath, file); }

  // A size of 0 means the length is not known beforehand, so only the digest can decide whether a
  // file is complete. The kind is SHA-1 unless the caller changes it on the returned request.
  DownloadRequest wanted(uint64_t size, const std::string& expected, const std::string& url = kUrl) const {
    return DownloadRequest{url, destination, expected, DigestKind::kSha1, size};
  }
  Status download(uint64_t size, const std::string& expected) {
    // The callback gets byte counts to add up, not running totals, so the list keeps both their
    // order and their sum.
    return download_verified(shared, files, data.links(), wanted(size, expected), cancel,
                             [this](uint64_t n) { progress.push_back(n); });
  }
  Status download(uint64_t size = 5000) { return download(size, digest); }
  std::vector<LoggedRequest> requests() const { return services.requests(kHost, kPath); }
  // The start value is a uint64_t because accumulate sums in the type of that argument; a plain 0
  // would add in int.
  uint64_t progress_total() const { return std::accumulate(progress.begin(), progress.end(), uint64_t{0}); }

  FakeServices services;
  // Must stay declared before the shared client, which is constructed from it; members are
  // initialised in declaration order. The same holds for data before the two paths, and for file
  // before digest.
  FakeSleeper sleeper;
  // Limits far above what a loaded machine needs; the stall case makes its own short one.
  SharedClient shared{sleeper, Timeouts{std::chrono::seconds(30), std::chrono::seconds(60)}};
  TempDataDir data;
  testing::FaultFileSystem files;
  std::atomic<bool> cancel{false};
  std::vector<uint64_t> progress;
  const std::shared_ptr<const std::string> file = std::make_shared<const std::string>(pattern(5000));
  const std::string digest = sha1_hex(*file);
  // Two folders deep in a directory that starts without them, so a fresh download has to create
  // both.
  const fs::path destination = data / "versions/1.21/1.21.jar";
  // Written out instead of computed with part_file_path, so a change of the naming rule shows up
  // here too. The last extension of 1.21.jar is .jar, which leaves 1.21 as the stem.
  const fs::path part = data / "versions/1.21/1.21.tolm-part";
};

TEST(PartFilePath, ReplacesTheLastExtension) {
  EXPECT_EQ(part_file_path("/d/client.jar"), fs::path("/d/client.tolm-part"));
  // Only .gz is replaced; .tar counts as part of the stem.
  EXPECT_EQ(part_file_path("/d/runtime.tar.gz"), fs::path("/d/runtime.tar.tolm-part"));
  EXPECT_EQ(part_file_path("/d/5f3a9e"), fs::path("/d/5f3a9e.tolm-part"));
  // A leading dot does not start an extension in std::filesystem, so the suffix is added to the
  // whole name.
  EXPECT_EQ(part_file_path("/d/.hidden"), fs::path("/d/.hidden.tolm-part"));
}

// Names must match exactly: another case, a trailing blank or an empty text is refused. An
// accepted name must also come back unchanged from digest_kind_name.
TEST(DigestKind, OnlyTheThreeLowerCaseNamesAreKinds) {
  struct Case {
    const char* text;
    std::optional<DigestKind> kind;  // none: refused
  } cases[] = {
      {"sha1", DigestKind::kSha1}, {"sha256", DigestKind::kSha256}, {"sha512", DigestKind::kSha512},
      {"SHA256", std::nullopt},    {"sha384", std::nullopt},        {"md5", std::nullopt},
      {"", std::nullopt},          {"sha1 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<DigestKind> kind = parse_digest_kind(c.text);
    if (c.kind) {
      ASSERT_TRUE(kind.ok());
      EXPECT_EQ(*kind, *c.kind);
      EXPECT_EQ(digest_kind_name(*kind), c.text);
    } else {
      ASSERT_FALSE(kind.ok());
      EXPECT_EQ(kind.error(), "Unknown checksum type.");
    }
  }
}

TEST_F(Download, EachKindIsCheckedWithItsOwnDigest) {
  struct Case {
    DigestKind kind;
    std::string digest;
  } cases[] = {{DigestKind::kSha1, testing::sha1_hex(*file)},
               {DigestKind::kSha256, testing::sha256_hex(*file)},
               {DigestKind::kSha512, testing::sha512_hex(*file)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(digest_kind_name(c.kind));
    // The file of the previous row would match this row's digest too and be accepted without a
    // transfer, so it has to go first.
    fs::remove(destination);
    DownloadRequest one = wanted(5000, c.digest);
    one.kind = c.kind;
    ASSERT_TRUE(download_verified(shared, files, data.links(), one, cancel, {}).ok());
    EXPECT_EQ(read_file(destination), *file);
    // The SHA-1 of the same bytes does not pass for another kind.
    if (c.kind == DigestKind::kSha1) continue;
    fs::remove(destination);
    // The request still names SHA-256 or SHA-512 but carries a 40-digit SHA-1, so the served bytes
    // are right and the check must fail all the same.
    one.digest = testing::sha1_hex(*file);
    FakeSleeper waits;
    SharedClient client(waits);
    EXPECT_EQ(download_verified(client, files, data.links(), one, cancel, {}).error(),
              "File verification failed. The corrupt download was discarded.");
  }
}

TEST_F(Download, WithoutATrustedOriginOrChecksumNothingIsTouched) {
  write_file(destination, "old");
  // One row without a digest, then three with a good digest but a bad origin: an unlisted host,
  // plain http, and an accepted host on another port. All four give the same message.
  for (const auto& [url, expected] : {std::pair<std::string, std::string>{kUrl, ""},
                                      {"https://evil.example/client.jar", digest},
                                      {"http://piston-data.mojang.com/client.jar", digest},
                                      {"https://piston-data.mojang.com:8443/client.jar", digest}}) {
    const Status status = download_verified(shared, files, data.links(), wanted(5000, expected, url), cancel, {});
    EXPECT_EQ(status.error(), "Download has no trusted origin or checksum.") << url;
  }
  // The old file, the missing part file and the empty log together show that the refusal comes
  // before any work on disk or network.
  EXPECT_EQ(read_file(destination), "old");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(services.requests().empty());
}

// A FIFO in the part file's place would block the download's open forever: refused at once.
TEST_F(Download, AFifoInThePartFilesPlaceIsRefused) {
  fs::create_directories(part.parent_path());
  ASSERT_EQ(mkfifo(part.c_str(), 0600), 0);
  EXPECT_EQ(download().error(), "Unsupported file type.");
  EXPECT_FALSE(fs::exists(destination));
  // symlink_status looks at the entry without opening it. The FIFO is still there, so the refusal
  // does not delete what it found.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(part)));
}

TEST_F(Download, FreshTransferLandsVerifiedAndLeavesNoPartFile) {
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(read_file(destination), *file);
  EXPECT_FALSE(fs::exists(part));
  ASSERT_EQ(requests().size(), 1u);
  // Without a part file there is no resume point, so the whole file is asked for.
  EXPECT_EQ(requests()[0].header("Range"), std::nullopt);
  EXPECT_EQ(progress_total(), 5000u);
}

// Each way a file comes into place flushes it before the move (and then its name and the
// folders made for it), or, for a batch, only starts its write-back and leaves it to the batch,
// whose flush then puts it on the disk; a file already in place joins no batch.
TEST_F(Download, EachWayIntoPlaceFlushesTheFileOrLeavesItToTheBatch) {
  struct Case {
    const char* name;
    std::optional<std::string> part_bytes;
    std::optional<std::string> destination_bytes;
    bool batch;
    // Expected flush calls in order, each as the call's name and the path relative to the data
    // directory.
    std::vector<std::string> flushes;
    size_t batched;
  } cases[] = {
      {"fresh, flushed on its own", std::nullopt, std::nullopt, false, {"writer_sync versions/1.21/1.21.tolm-part"}, 0},
      {"a complete part file left, flushed on its own",
       *file,
       std::nullopt,
       false,
       {"sync_file versions/1.21/1.21.tolm-part"},
       0},
      {"fresh, into the batch", std::nullopt, std::nullopt, true, {"start_write_back versions/1.21/1.21.tolm-part"}, 1},
      {"a complete part file left, into the batch", *file, std::nullopt, true, {}, 1},
      {"already in place, no batch entry", std::nullopt, *file, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the folders as well as the files, so that the next row has to create them again and
    // their names are part of the power-cut check.
    fs::remove_all(data / "versions");
    if (c.part_bytes) write_file(part, *c.part_bytes);
    if (c.destination_bytes) write_file(destination, *c.destination_bytes);
    storage::FlushBatch batch(data.path());
    DownloadRequest request = wanted(5000, digest);
    if (c.batch) request.flush_batch = &batch;
    // The call log of the file system keeps growing from row to row; calls before this index
    // belong to earlier rows.
    const size_t before = files.calls().size();

    const Status downloaded = download_verified(shared, files, data.links(), request, cancel, {});
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    EXPECT_EQ(read_file(destination), *file);
    std::vector<std::string> flushes;
    const std::vector<testing::FaultFileSystem::Call> calls = files.calls();
    for (size_t i = before; i < calls.size(); ++i) {
      const std::string& name = calls[i].name;
      // Only calls that flush or start write-back of file contents are compared. A complete part
      // file that joins a batch makes none of them, because its bytes were written before this
      // call.
      if (name == "writer_sync" || name == "sync_file" || name == "start_write_back" || name == "sync_file_data") {
        flushes.push_back(name + " " + calls[i].path.lexically_relative(data.path()).generic_string());
      }
    }
    EXPECT_EQ(flushes, c.flushes);
    EXPECT_EQ(batch.size(), c.batched);
    // Rows without a batch entry flush an empty batch, which must succeed as well. Only after this
    // flush are the batched files expected to survive the power cut checked next.
    ASSERT_TRUE(batch.flush(files).ok());
    EXPECT_EQ(files.lost_in_power_cut({destination}, data.path()), std::vector<fs::path>{})
        << "the file, its name and the folders made for it";
  }
}

TEST_F(Download, TheDigestIsComparedWithoutRegardToCase) {
  std::string upper = digest;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(download(0, upper).ok());
  EXPECT_EQ(read_file(destination), *file);
}

TEST_F(Download, AMatchingDestinationCostsNoRequest) {
  write_file(destination, *file);
  ASSERT_TRUE(download(5000).ok());
  ASSERT_TRUE(download(0).ok());
  // A file already in place is reported once with the declared size: 5000 in the first call, and 0
  // in the second, where the size was given as unknown.
  EXPECT_EQ(progress, (std::vector<uint64_t>{5000, 0}));
  EXPECT_TRUE(requests().empty());
}

TEST_F(Download, AWrongDestinationIsReplacedOnlyByAVerifiedFile) {
  write_file(destination, std::string(4999, 'x'));
  // These bytes are a true prefix of the file but one byte short. With size 0 the length cannot
  // give that away, so the digest has to.
  services.on(kHost, kPath, {Reply::text(200, pattern(4999))});
  EXPECT_EQ(download(0).error(), "File verification failed. The corrupt download was discarded.");
  // The old file is wrong too, yet it stays until verified bytes are ready to replace it.
  EXPECT_EQ(read_file(destination), std::string(4999, 'x'));
  EXPECT_FALSE(fs::exists(part));

  services.serve_file(kHost, kPath, file);
  ASSERT_TRUE(download(5000).ok());
  EXPECT_EQ(read_file(destination), *file);
}

// The declared size only says when a file must be replaced; a file of that size is kept only when
// its digest matches, so the same length with other bytes is fetched again.
TEST_F(Download, ADestinationOfTheDeclaredSizeWithOtherBytesIsFetchedAgain) {
  std::string other = *file;
  // Flips one bit in the middle, which leaves the length at 5000 and changes the digest.
  other[2500] = static_cast<char>(other[2500] ^ 1);
  write_file(destination, other);
  ASSERT_TRUE(download(5000).ok());
  EXPECT_EQ(read_file(destination), *file);
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_FALSE(fs::exists(part));
}

// Covers what is done with a leftover part file before anything is sent. One that matches the
// digest is moved in with no request, a shorter one is resumed from its length, and one that is
// too long or has the full length with wrong bytes is deleted, so the request that follows carries
// no Range.
TEST_F(Download, APartFileBeforeTheFirstRequest) {
  struct Case {
    const char* name;
    std::string part_bytes;
    uint64_t size;
    std::optional<std::string> range;  // of the one request, when one is sent
    bool requested;
    // The reports expected at the start only. Later ones depend on how the body is split into
    // blocks, so they are checked just by their sum.
    std::vector<uint64_t> first_progress;
  } cases[] = {
      {"empty, fresh transfer", "", 5000, std::nullopt, true, {}},
      {"a prefix, resumed", file->substr(0, 1000), 5000, "bytes=1000-", true, {1000}},
      {"a prefix, size unknown, resumed after the hash", file->substr(0, 1000), 0, "bytes=1000-", true, {1000}},
      {"complete and verified, moved in", *file, 5000, std::nullopt, false, {5000}},
      {"complete, size unknown, moved in", *file, 0, std::nullopt, false, {5000}},
      {"full length but corrupt, deleted first", std::string(5000, 'x'), 5000, std::nullopt, true, {}},
      {"longer than the size, deleted first", *file + "x", 5000, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(destination);
    progress.clear();
    write_file(part, c.part_bytes);
    const size_t before = requests().size();
    ASSERT_TRUE(download(c.size).ok());
    EXPECT_EQ(read_file(destination), *file);
    EXPECT_FALSE(fs::exists(part));
    ASSERT_EQ(requests().size(), before + (c.requested ? 1 : 0));
    if (c.requested) {
      EXPECT_EQ(requests().back().header("Range"), c.range);
    }
    EXPECT_EQ(std::vector<uint64_t>(progress.begin(), progress.begin() + c.first_progress.size()), c.first_progress);
    // Bytes already on disk count as progress: the resumed rows report 1000 first and then 4000
    // from the network.
    EXPECT_EQ(progress_total(), 5000u);
  }
}

TEST_F(Download, AResumeKeepsItsRangeAcrossARedirectToAnotherHost) {
  // A release asset: the web host sends every request on to the download host.
  const std::string release = "https://github.com/owner/jdk/releases/download/v21/jdk.tar.gz";
  const std::string asset = "https://objects.githubusercontent.com/assets/jdk.tar.gz";
  // The reply points to a second host, so the client has to build a new request there. If that one
  // lost its Range, the asset host would send the file from byte 0.
  services.on("github.com", "/owner/jdk/releases/download/v21/jdk.tar.gz", {Reply::redirect(302, asset)});
  services.serve_file("objects.githubusercontent.com", "/assets/jdk.tar.gz", file);
  write_file(part, file->substr(0, 1000));

  ASSERT_TRUE(download_verified(shared, files, data.links(), wanted(5000, sha1_hex(*file), release), cancel,
                                [this](uint64_t n) { progress.push_back(n); })
                  .ok());
  EXPECT_EQ(read_file(destination), *file);
  const std::vector<LoggedRequest> log = services.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("Range"), "bytes=1000-");
  EXPECT_EQ(log[1].host, "objects.githubusercontent.com");
  EXPECT_EQ(log[1].header("Range"), "bytes=1000-");
  EXPECT_EQ(log[1].header("User-Agent"), "TOLM/1.9.0 (Minecraft Java launcher)");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 1000u) << "appended to the part file, not fetched again";
}

TEST_F(Download, OnlyAnAnswerForTheAskedRangeIsAppended) {
  struct Case {
    const char* name;
    int status;
    // The start of the range must equal the resume point as a whole number: 10000 begins with the
    // digits of 1000 but is another place. The total after the slash may be unknown, written as an
    // asterisk.
    std::optional<std::string> content_range;
    bool appended;
  } cases[] = {
      {"206 from the resume point", 206, "bytes 1000-4999/5000", true},
      {"206 without a length", 206, "bytes 1000-4999/*", true},
      {"200", 200, std::nullopt, false},
      {"206 from elsewhere", 206, "bytes 0-4999/5000", false},
      {"206 from a longer number", 206, "bytes 10000-14999/15000", false},
      {"206 without content-range", 206, std::nullopt, false},
      {"206 with another unit", 206, "items 1000-4999/5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(destination);
    progress.clear();
    write_file(part, file->substr(0, 1000));
    // What an appending client receives after 1000, or what a rewriting one needs from 0.
    Reply reply = Reply::text(c.status, c.appended ? file->substr(1000) : *file);
    // A reply that may not be appended is used as the full file from byte 0, so those rows send
    // all 5000 bytes and still succeed on one request.
    if (c.content_range) reply.headers.emplace_back("Content-Range", *c.content_range);
    services.on(kHost, kPath, {reply});
    const size_t before = requests().size();
    ASSERT_TRUE(download().ok());
    EXPECT_EQ(read_file(destination), *file);
    EXPECT_EQ(requests().size(), before + 1);  // a wrong choice would fail the check and try again
    // An append reports the 1000 kept bytes first; a rewrite starts with the size of its first
    // received block.
    EXPECT_EQ(progress.front() == 1000u, c.appended);
  }
}

TEST_F(Download, A416DeletesThePartFileAndTheNextAttemptStartsOver) {
  write_file(part, std::string(1000, 'x'));  // a resume point that no longer fits
  services.on(kHost, kPath, [this](const LoggedRequest& request) {
    // Answers 416 for as long as a Range is sent. The second attempt can succeed only if the part
    // file was deleted, since its length is what produces the Range.
    return request.header("Range") ? Reply::text(416, "") : Reply::text(200, *file);
  });
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(read_file(destination), *file);
  ASSERT_EQ(requests().size(), 2u);
  EXPECT_EQ(requests()[1].header("Range"), std::nullopt);
  EXPECT_EQ(sleeper.waits_ms(), (std::vector<int64_t>{400}));
}

TEST_F(Download, InterruptedTransfersResumeFromThePartFile) {
  Reply cut = Reply::text(200, *file);
  // Promises 5000 bytes but sends 2000, so the connection ends before the body is complete.
  cut.declared_length = 5000;
  cut.body = file->substr(0, 2000);
  Reply stalled = Reply::text(200, *file);
  stalled.pause_at = 3000;
  // Far longer than the two seconds the impatient client allows, so the client gives up long
  // before the body goes on.
  stalled.pause = milliseconds(20'000);
  SharedClient impatient(sleeper, Timeouts{std::chrono::seconds(30), milliseconds(2000)});
  for (const auto& [broken, client] : {std::pair<Reply, SharedClient*>{cut, &shared}, {stalled, &impatient}}) {
    fs::remove(destination);
    progress.clear();
    // The counter is shared because the handler is stored by the fake services and outlives this
    // loop pass. The first request gets the broken reply, and later ones get a reply built from
    // the request.
    auto served = std::make_shared<int>(0);
    services.on(kHost, kPath, [this, served, broken](const LoggedRequest& request) {
      return (*served)++ == 0 ? broken : testing::file_reply(file, request);
    });
    const size_t before = requests().size();
    ASSERT_TRUE(download_verified(*client, files, data.links(), wanted(5000, digest), cancel, [this](uint64_t n) {
                  progress.push_back(n);
                }).ok());
    EXPECT_EQ(read_file(destination), *file);
    ASSERT_EQ(requests().size(), before + 2);
    const std::optional<std::string> range = requests().back().header("Range");
    ASSERT_TRUE(range);
    // Both rows share this check: the cut body leaves 2000 bytes and the stalled one 3000. For the
    // cut row the reports can reach 2000, then 2000 again for the resume, then 3000, which is 7000
    // in all.
    EXPECT_TRUE(range == "bytes=2000-" || range == "bytes=3000-") << *range;
    EXPECT_GE(progress_total(), 5000u);  // the resumed part counts again
  }
}

// Each of these failures is tried three times, and the message returned is the one from the last
// attempt.
TEST_F(Download, EveryAttemptFailsAlike) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    uint64_t size;
    const char* message;
    // An oversized transfer leaves its part file, a failed digest deletes it, and a rejected
    // request never creates one.
    bool part_kept;
  } cases[] = {
      {"more than the size", {Reply::text(200, *file)}, 4000, "Downloaded size exceeds metadata.", true},
      {"a wrong digest",
       {Reply::text(200, pattern(4999) + "!")},
       5000,
       "File verification failed. The corrupt download was discarded.",
       false},
      {"a wrong length",
       {Reply::text(200, file->substr(0, 4999))},
       5000,
       "File verification failed. The corrupt download was discarded.",
       false},
      {"503",
       {Reply::text(503, "")},
       5000,
       "Download server rejected the request (HTTP 503). Retry when the service is available.",
       false},
      {"the last attempt's own message",
       {Reply::text(503, ""), Reply::text(500, ""), Reply::text(404, "")},
       5000,
       "Download server rejected the request (HTTP 404). Retry when the service is available.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSleeper waits;
    SharedClient client(waits);
    fs::remove(part);
    // A list with a single reply answers all three attempts; a longer list is used up in order.
    services.on(kHost, kPath, c.replies);
    const size_t before = requests().size();
    const Status status = download_verified(client, files, data.links(), wanted(c.size, digest), cancel, {});
    EXPECT_EQ(status.error(), c.message);
    EXPECT_EQ(requests().size(), before + 3);
    // Two waits lie between three attempts, the second twice as long as the first.
    EXPECT_EQ(waits.waits_ms(), (std::vector<int64_t>{400, 800}));
    EXPECT_EQ(fs::exists(part), c.part_kept);
    EXPECT_FALSE(fs::exists(destination));
  }
}

// A redirect the host rules refuse fails on its one request, with no wait: a retry would be
// refused again.
TEST_F(Download, ARefusedRedirectIsNotAskedForAgain) {
  constexpr std::string_view kOwnHosts[] = {"piston-data.mojang.com"};
  const struct Case {
    const char* name;
    const char* location;
    // Empty means that only the shared host rule applies. A non-empty list narrows it further, so
    // a host the shared rule accepts can still be refused.
    std::span<const std::string_view> redirect_hosts;
  } cases[] = {
      {"a host that is not allowed", "https://evil.example/client.jar", {}},
      {"plain http", "http://libraries.minecraft.net/client.jar", {}},
      {"an allowed host beyond the caller's own", "https://libraries.minecraft.net/client.jar", kOwnHosts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSleeper waits;
    SharedClient client(waits);
    services.on(kHost, kPath, {Reply::redirect(302, c.location)});
    DownloadRequest request = wanted(5000, digest);
    request.redirect_hosts = c.redirect_hosts;
    const size_t before = requests().size();
    const Status status = download_verified(client, files, data.links(), request, cancel, {});
    // The error is read only from a failed status; an unexpected success shows up as (ok) in the
    // comparison.
    EXPECT_EQ(status.ok() ? "(ok)" : status.error(), "This download host is not allowed.");
    EXPECT_EQ(status.kind(), FailureKind::kHostRefused);
    EXPECT_EQ(requests().size(), before + 1);
    EXPECT_EQ(waits.waits_ms(), std::vector<int64_t>{});
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(destination));
  }
}

// A refused host is told apart from a chain of more than five redirects, which stays a failed
// connection; a caller's own hosts refuse as the shared rule does.
TEST_F(Download, ARedirectOffTheAllowedHostsSaysSo) {
  constexpr std::string_view kOwnHosts[] = {"piston-data.mojang.com"};
  struct Case {
    const char* name;
    const char* location;
    std::span<const std::string_view> redirect_hosts;
    const char* message;
  } cases[] = {
      {"an allowed host beyond the caller's own", "https://libraries.minecraft.net/client.jar", kOwnHosts,
       "This download host is not allowed."},
      {"the caller's own host with a port", "https://piston-data.mojang.com:8443/client.jar", kOwnHosts,
       "This download host is not allowed."},
      {"more than five redirects", "/hop1", {}, "Download connection failed."},
  };
  // The first redirect leads from the requested path to /hop1, and the loop adds five more, from
  // /hop1 up to /hop6. That makes six, one over the limit, so the file at /hop6 is never asked
  // for.
  for (int hop = 1; hop <= 5; ++hop) {
    services.on(kHost, "/hop" + std::to_string(hop), {Reply::redirect(302, "/hop" + std::to_string(hop + 1))});
  }
  services.serve_file(kHost, "/hop6", file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.on(kHost, kPath, {Reply::redirect(302, c.location)});
    DownloadRequest request = wanted(5000, digest);
    request.redirect_hosts = c.redirect_hosts;
    EXPECT_EQ(download_verified(shared, files, data.links(), request, cancel, {}).error(), c.message);
    EXPECT_FALSE(fs::exists(destination));
  }
  // A refused target must not be contacted at all; the check comes before the request, not after
  // its answer.
  EXPECT_TRUE(services.requests("libraries.minecraft.net", "/client.jar").empty());
  EXPECT_TRUE(services.requests(kHost, "/hop6").empty());
}

TEST_F(Download, FileSystemFaultsNeverLeaveAPartialFileInPlace) {
  struct Case {
    const char* name;
    std::function<void(testing::FaultFileSystem&, const fs::path& part)> arm;
    const char* message;  // nullptr: the file arrives
    // Requests over all attempts. One request with one wait means that the second attempt worked
    // from the part file alone.
    size_t requests;
    std::vector<int64_t> waits;
  } cases[] = {
      // The verified part file is moved again on the next attempt, not fetched twice more.
      {"the move into place is blocked once",
       [](testing::FaultFileSystem& wrapper, const fs::path& part_file) {
         // The fault hits one rename of the part file, so the same move succeeds on the next
         // attempt.
         wrapper.fail_next_rename(EACCES, part_file);
       },
       nullptr,
       1,
       {400}},
      {"the disk fills during the transfer",
       [](testing::FaultFileSystem& wrapper, const fs::path&) { wrapper.no_space_after(3000); },
       "No space left on device (os error 28)",
       3,
       {400, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new wrapper for each row, so a fault armed in one row cannot reach the next.
    testing::FaultFileSystem faulty;
    c.arm(faulty, part);
    FakeSleeper waits;
    SharedClient client(waits);
    fs::remove(part);
    fs::remove(destination);
    const size_t before = requests().size();
    const Status status = download_verified(client, faulty, data.links(), wanted(5000, digest), cancel, {});
    EXPECT_EQ(requests().size(), before + c.requests);
    EXPECT_EQ(waits.waits_ms(), c.waits);
    if (c.message == nullptr) {
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_EQ(read_file(destination), *file);
      EXPECT_FALSE(fs::exists(part));
    } else {
      EXPECT_EQ(status.error(), c.message);
      EXPECT_FALSE(fs::exists(destination));
      // The part file may hold what fitted on the disk, but no more than the 3000 bytes allowed.
      EXPECT_LE(fs::file_size(part), 3000u);
    }
  }
}

TEST_F(Download, ACancelStopsBeforeTheNextBlockAndALaterCallResumes) {
  // Large enough that the body does not arrive in one block. With the usual 5000 bytes, the
  // transfer could be over before the cancel is noticed.
  const auto big = std::make_shared<const std::string>(pattern(1'000'000));
  services.serve_file(kHost, kPath, big);
  // Sets the flag from inside the first progress report, so the transfer has to see it before it
  // takes the next block.
  const auto stop_after_first_block = [this](uint64_t) { cancel = true; };
  const DownloadRequest whole = wanted(big->size(), sha1_hex(*big));
  Status status = download_verified(shared, files, data.links(), whole, cancel, stop_after_first_block);
  EXPECT_EQ(status.error(), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(requests().size(), 1u);
  // A cancel is not a failed attempt: nothing is waited for and nothing is sent again.
  EXPECT_TRUE(sleeper.waits_ms().empty());
  const uint64_t kept = fs::file_size(part);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, big->size());
  EXPECT_FALSE(fs::exists(destination));

  // The flag is still set, so this call must end before it sends a request.
  EXPECT_EQ(download_verified(shared, files, data.links(), whole, cancel, {}).error(),
            "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(requests().size(), 1u);

  cancel = false;
  ASSERT_TRUE(download_verified(shared, files, data.links(), whole, cancel, {}).ok());
  EXPECT_EQ(read_file(destination), *big);
  // The resume starts exactly at the length the cancelled call left on disk.
  EXPECT_EQ(requests().back().header("Range"), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(Download, ACancelFromAnotherThreadWhileTheBodyIsHeld) {
  auto latch = std::make_shared<testing::Latch>();
  Reply held = Reply::text(200, *file);
  held.latch = latch;
  held.latch_at = 2500;
  services.on(kHost, kPath, {held});
  // The flag is set before the latch opens. In the other order the remaining 2500 bytes could
  // arrive and the download could finish before the cancel is seen.
  std::thread canceller([&] {
    ASSERT_TRUE(latch->wait_until_reached());
    cancel = true;
    latch->open();
  });
  EXPECT_EQ(download().error(), "Cancelled. Verified files are kept for the next attempt.");
  // Destroying a thread that has not been joined ends the program.
  canceller.join();
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_TRUE(fs::exists(part));
}

// A cancel also comes before the move into place, even when no network work is left. The part file
// stays whole, so a later call can use it.
TEST_F(Download, ACompleteVerifiedPartFileStaysWhenCancelled) {
  write_file(part, *file);
  cancel = true;
  EXPECT_EQ(download().error(), "Cancelled. Verified files are kept for the next attempt.");
  EXPECT_EQ(read_file(part), *file);
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_TRUE(requests().empty());
}

TEST_F(Download, LinksAreRefusedBeforeAnyRequest) {
  TempDir elsewhere;
  fs::create_directories(destination.parent_path());
  // The target does not exist, so a check that follows the link would see nothing there. The link
  // itself has to be looked at.
  fs::create_symlink(elsewhere / "client.jar", destination);
  EXPECT_EQ(download().error(), "Links and junctions are not permitted here.");
  // Removes the link and not its target, so the second call can fail only because of the part
  // file's link.
  fs::remove(destination);
  fs::create_symlink(elsewhere / "client.tolm-part", part);
  EXPECT_EQ(download().error(), "Links and junctions are not permitted here.");
  EXPECT_TRUE(requests().empty());
  EXPECT_FALSE(fs::exists(elsewhere / "client.tolm-part"));
}

TEST_F(Download, NoFileGrowsPastFourGibibytes) {
  // A sparse part file just below the cap, resumed without a hash for a size the metadata puts
  // beyond it.
  const uint64_t almost = kLargestDownload - 10;
  write_file(part, "");
  // Grows the empty file without writing its bytes, so the test does not have to write almost four
  // gibibytes.
  fs::resize_file(part, almost);
  services.on(kHost, kPath, [&](const LoggedRequest&) {
    Reply reply = Reply::text(206, std::string(20, 'z'));
    // Twenty bytes starting ten below the cap, so the reply would end ten bytes past it. The range
    // itself is a valid answer to the resume.
    reply.headers.emplace_back("Content-Range",
                               "bytes " + std::to_string(almost) + "-" + std::to_string(almost + 19) + "/*");
    return reply;
  });
  FakeSleeper waits;
  SharedClient client(waits);
  const Status status =
      download_verified(client, files, data.links(), wanted(kLargestDownload + 100, digest), cancel, {});
  EXPECT_EQ(status.error(), "Downloaded size exceeds metadata.");
  // The block that would cross the cap is refused whole; the ten bytes that still fit are not
  // written either.
  EXPECT_EQ(fs::file_size(part), almost);
}

TEST_F(Download, ASmallerCapStopsATransferOfUnknownSize) {
  DownloadRequest capped = wanted(0, digest);
  // With size 0 there is no declared length to compare with, so this cap alone stops the 5000-byte
  // body.
  capped.size_cap = 4000;
  FakeSleeper waits;
  SharedClient client(waits);
  EXPECT_EQ(download_verified(client, files, data.links(), capped, cancel, {}).error(),
            "Downloaded size exceeds metadata.");
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_LE(fs::file_size(part), 4000u);

  // A cap equal to the file's length is not exceeded, so the same request now succeeds, even with
  // the part file of the stopped attempts still there.
  capped.size_cap = 5000;
  ASSERT_TRUE(download_verified(client, files, data.links(), capped, cancel, {}).ok());
  EXPECT_EQ(read_file(destination), *file);
}

}  // namespace
}  // namespace tolm::network
