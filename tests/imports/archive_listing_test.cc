// The archive listing: the limits judged on declared sizes (each passing exactly at its value),
// the entry names and their collisions, and the top-level metadata files read into `meta`.
#include "imports/archive_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace tolm::imports
