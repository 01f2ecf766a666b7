// The archive listing: the limits judged on declared sizes (each passing exactly at its value),
// the entry names and their collisions, and the top-level metadata files read into `meta`.
#include "imports/archive_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kHostUnix;
using testing::kHostWindows;
using testing::write_zip;
using testing::ZipEntry;

constexpr std::uint64_t kTwoGiB = 2'147'483'648;
constexpr std::uint64_t kEightGiB = 8'589'934'592;

// An entry that declares `size` bytes with a compressed size of 0, so the ratio is not tested.
ZipEntry claims(std::string name, std::uint64_t size) {
  return ZipEntry{.name = std::move(name), .declared_size = size, .crc = 0};
}

class InspectArchiveTest : public ::testing::Test {
 protected:
  Result<ArchiveListing> inspect(const std::vector<ZipEntry>& entries) {
    write_zip(dir / "a.zip", entries);
    return inspect_archive(dir / "a.zip");
  }
  std::string text_of(const std::vector<ZipEntry>& entries) {
    const Result<ArchiveListing> listing = inspect(entries);
    return listing.ok() ? "listed" : listing.error();
  }

  testing::TempDir dir;
};

TEST_F(InspectArchiveTest, RefusalsAndLimits) {
  const std::string big_meta(1'048'577, ' ');
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"climbs out", {{.name = "../x.jar", .data = "x"}}, "Unsafe archive path."},
      {"rooted", {{.name = "/x", .data = "x"}}, "Unsafe file path."},
      {"reserved", {{.name = "con.txt", .data = "x"}}, "Reserved Windows filename."},
      {"case twins",
       {{.name = "Mods/a.jar", .data = "1"}, {.name = "mods/A.JAR", .data = "2"}},
       "Archive contains duplicate paths."},
      {"case twins beyond ASCII",
       {{.name = "\xC3\x89t\xC3\xA9.txt", .data = "1"}, {.name = "\xC3\xA9t\xC3\xA9.txt"}},
       "Archive contains duplicate paths."},
      {"backslash twin",
       {{.name = "a/b.txt", .data = "1"}, {.name = "a\\b.txt", .data = "2"}},
       "Archive contains duplicate paths."},
      {"unix link", {{.name = "link", .data = "target", .unix_mode = 0120777}}, "Archive contains a symbolic link."},
      {"link bits from windows", {{.name = "f", .data = "x", .unix_mode = 0120777, .host = kHostWindows}}, "listed"},
      {"entry of 2 GiB", {claims("big.bin", kTwoGiB)}, "listed"},
      {"entry above 2 GiB", {claims("big.bin", kTwoGiB + 1)}, "Archive exceeds safety limits."},
      {"total of 8 GiB",
       {claims("a", kTwoGiB), claims("b", kTwoGiB), claims("c", kTwoGiB), claims("d", kTwoGiB)},
       "listed"},
      {"total above 8 GiB",
       {claims("a", kTwoGiB), claims("b", kTwoGiB), claims("c", kTwoGiB), claims("d", kTwoGiB), claims("e", 1)},
       "Archive exceeds safety limits."},
      {"overflow", {claims("a", UINT64_MAX), claims("b", 1)}, "Archive exceeds safety limits."},
      {"ratio of 1000", {{.name = "z", .data = "0123456789", .declared_size = 10'000}}, "listed"},
      {"ratio above 1000",
       {{.name = "z", .data = "0123456789", .declared_size = 10'010}},
       "Archive exceeds safety limits."},
      {"metadata of 1 MiB", {{.name = "pack.mcmeta", .data = "{}" + std::string(1'048'574, ' ')}}, "listed"},
      {"metadata declared above 1 MiB", {claims("fabric.mod.json", 1'048'577)}, "Archive metadata exceeds size limit."},
      {"metadata read above 1 MiB",
       {{.name = "quilt.mod.json", .data = big_meta, .declared_size = 2}},
       "Archive metadata exceeds size limit."},
      {"metadata not JSON", {{.name = "fabric.mod.json", .data = "{"}}, "Archive metadata is invalid JSON."},
      {"metadata not UTF-8",
       {{.name = "modrinth.index.json", .data = "\"\xFF\""}},
       "stream did not contain valid UTF-8"},
      {"invalid JSON below the top level", {{.name = "sub/fabric.mod.json", .data = "{"}}, "listed"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.entries), c.expected) << c.label;
}

TEST_F(InspectArchiveTest, TheSumOfDeclaredSizesThatOverflowsIsRefused) {
  // Two entries that each pass the per-entry test only when the sum is checked first.
  EXPECT_EQ(text_of({claims("a", 1), claims("b", UINT64_MAX)}), "Archive size overflow");
}

TEST_F(InspectArchiveTest, EntriesAndMetadataAsStored) {
  const Result<ArchiveListing> listing = inspect({
      {.name = "fabric.mod.json", .data = R"({"id":"sodium","version":"0.5.3"})"},
      {.name = "Pack/"},
      {.name = "Pack\\pack.mcmeta", .data = "not json at all"},
      {.name = "assets/Icon.PNG", .data = "png"},
      {.name = "pack.mcmeta", .data = R"({"pack":{"pack_format":15}})", .deflate = true},
  });
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_EQ(listing->entries, (std::vector<std::string>{"fabric.mod.json", "Pack/", "Pack/pack.mcmeta",
                                                        "assets/Icon.PNG", "pack.mcmeta"}));
  const std::uint64_t expanded = 33 + 15 + 3 + 27;
  EXPECT_EQ(listing->meta, json({{"expandedBytes", expanded},
                                 {"fabric.mod.json", {{"id", "sodium"}, {"version", "0.5.3"}}},
                                 {"pack.mcmeta", {{"pack", {{"pack_format", 15}}}}}}));
  EXPECT_TRUE(listing->meta["expandedBytes"].is_number_unsigned());
}

TEST_F(InspectArchiveTest, AnEmptyArchiveListsNothing) {
  const Result<ArchiveListing> listing = inspect({});
  ASSERT_TRUE(listing.ok()) << listing.error();
  EXPECT_TRUE(listing->entries.empty());
  EXPECT_EQ(listing->meta, json({{"expandedBytes", 0}}));
}

TEST_F(InspectArchiveTest, TheEntryCountLimit) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 50'000; ++i) entries.push_back({.name = "f" + std::to_string(i)});
  EXPECT_EQ(text_of(entries), "listed");
  entries.push_back({.name = "one-more"});
  EXPECT_EQ(text_of(entries), "Too many archive entries.");
}

TEST_F(InspectArchiveTest, TheFileItself) {
  EXPECT_EQ(inspect_archive(dir / "missing.zip").error(), "No such file or directory (os error 2)");
  std::ofstream(dir / "text.jar") << "not a zip";
  EXPECT_EQ(inspect_archive(dir / "text.jar").error(), "This is not a valid ZIP or JAR archive.");

  // Sparse files: the size on disk is judged before anything is read.
  for (const auto& [size, expected] : {std::pair{kEightGiB, "This is not a valid ZIP or JAR archive."},
                                       std::pair{kEightGiB + 1, "Archive exceeds the 8 GB import limit."}}) {
    { std::ofstream(dir / "huge.zip"); }
    fs::resize_file(dir / "huge.zip", size);
    EXPECT_EQ(inspect_archive(dir / "huge.zip").error(), expected) << size;
  }
}

// The archive's bytes with one field of every local and central header rewritten: `local_at`
// and `central_at` are the field's offsets in the two kinds of header, `value` its new 16 bits.
std::string with_header_field(std::string bytes, size_t local_at, size_t central_at, std::uint16_t value) {
  const auto patch = [&](std::string_view signature, size_t at) {
    for (size_t found = bytes.find(signature); found != std::string::npos; found = bytes.find(signature, found + 4)) {
      bytes[found + at] = static_cast<char>(value & 0xFF);
      bytes[found + at + 1] = static_cast<char>(value >> 8);
    }
  };
  patch(std::string_view("PK\x03\x04", 4), local_at);
  patch(std::string_view("PK\x01\x02", 4), central_at);
  return bytes;
}

// Every entry is opened at inspection, so what only opening shows refuses the archive here with
// the reader's text, not later when the import extracts it.
TEST_F(InspectArchiveTest, EntriesTheReaderCannotOpenAreRefusedAtInspection) {
  const std::vector<ZipEntry> entries = {{.name = "fabric.mod.json", .data = "{}"},
                                         {.name = "a/B.class", .data = "class bytes"}};
  const struct {
    const char* label;
    size_t local_at;
    size_t central_at;
    std::uint16_t value;
    const char* expected;
  } cases[] = {
      {"encrypted (flag bit 0)", 6, 8, 1, "No password provided"},
      {"unknown compression method", 8, 10, 97, "Compression method not supported"},
  };
  for (const auto& c : cases) {
    testing::write_file(dir / "x.jar",
                        with_header_field(testing::zip_archive(entries), c.local_at, c.central_at, c.value));
    const Result<ArchiveListing> listing = inspect_archive(dir / "x.jar");
    EXPECT_EQ(listing.ok() ? "listed" : listing.error(), c.expected) << c.label;
  }
}

TEST_F(InspectArchiveTest, MetadataNestedTooDeeplyIsInvalid) {
  EXPECT_EQ(text_of({{.name = "fabric.mod.json", .data = std::string(100'000, '[') + std::string(100'000, ']')}}),
            "Archive metadata is invalid JSON.");
}

// A FIFO named like a jar (dropped, or in a game's mods folder) answers at once: it is opened
// without blocking and refused before the ZIP reader could open it again by name.
TEST_F(InspectArchiveTest, AFifoIsRefusedWithoutWaiting) {
  const fs::path fifo = dir / "x.jar";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto inspection = std::async(std::launch::async, [&] { return inspect_archive(fifo); });
  if (inspection.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Opening the writing end frees a reader that waits on the FIFO, so the test ends.
    std::ofstream writer(fifo);
    ADD_FAILURE() << "inspect_archive waited on a FIFO";
  }
  const Result<ArchiveListing> listing = inspection.get();
  EXPECT_EQ(listing.ok() ? "listed" : listing.error(), "Unsupported file type.");
  EXPECT_EQ(inspect_archive(dir.path()).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace tolm::imports
