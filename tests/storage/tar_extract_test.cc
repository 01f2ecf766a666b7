/*
 * Runs extract_tar_gz_safely on archives built entry by entry, checking which trees come out and
 * which error text stops the rest. Most tests write a runtime.tar.gz into a temporary data
 * directory and unpack it into the out folder beside it, through the extract helper where default
 * options suffice. The refusal table and the last three tests hand the extractor or the helper,
 * plus archive contents, to shared check functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "extraction_cases.h"
#include "platform/linux/linux_file_system.h"
#include "storage/storage.h"
#include "support/tar_writer.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TarEntry;
using testing::TarKind;
using testing::TempDataDir;
using testing::write_tar_gz;

// Lifts just the caller's limit on the total. The bounds on entry size, entry count and growth
// relative to the archive still apply, as the cases that pair this value with kLimits show.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kLimits = "Archive exceeds extraction limits.";
constexpr const char* kLink = "Archive contains a link.";

// Writes the entries to an archive and unpacks it with default options, so names are compared
// without regard to case. The archive and the out folder have fixed names, so a test wanting a
// clean target needs its own TempDataDir.
Status extract(const TempDataDir& data, const std::vector<TarEntry>& entries, std::uint64_t limit = kNoLimit) {
  write_tar_gz(data / "runtime.tar.gz", entries);
  platform::LinuxFileSystem files;
  return extract_tar_gz_safely(files, data.links(), data / "runtime.tar.gz", data / "out", limit);
}

TEST(ExtractTarGzSafely, ARuntimeWithLinksInsideItsTree) {
  TempDataDir data;
  const Status result = extract(
      data, {
                {.name = "jdk/", .kind = TarKind::folder, .mode = 0755},
                {.name = "jdk/bin/java", .data = "ELF", .mode = 0755},
                {.name = "jdk/bin/keytool", .data = "ELF", .mode = 04755},
                // The link comes before its target, as tar files may order them.
                {.name = "jdk/legal/java.desktop/LICENSE", .kind = TarKind::symlink, .link = "../java.base/LICENSE"},
                {.name = "jdk/legal/java.base/LICENSE", .data = "GPLv2 with the Classpath exception"},
                {.name = "jdk/lib/libjvm.so", .data = std::string(100'000, 'j'), .mode = 0600},
            });
  ASSERT_TRUE(result.ok()) << result.error();
  // symlink_status does not follow links, so the permissions are those of the item itself.
  auto mode = [&data](const char* name) { return fs::symlink_status(data / "out" / name).permissions(); };
  EXPECT_EQ(read_file(data / "out/jdk/bin/java"), "ELF");
  EXPECT_EQ(mode("jdk/bin/java"), fs::perms(0755));
  // Modes are normalised instead of copied: 04755 loses its setuid bit and becomes 0755, while the
  // library stored as 0600 comes out as 0644.
  EXPECT_EQ(mode("jdk/bin/keytool"), fs::perms(0755));
  EXPECT_EQ(mode("jdk/lib/libjvm.so"), fs::perms(0644));
  // A link inside the tree becomes a regular file holding its target's content, even though the
  // target arrives later in the archive.
  EXPECT_FALSE(fs::is_symlink(data / "out/jdk/legal/java.desktop/LICENSE"));
  EXPECT_EQ(read_file(data / "out/jdk/legal/java.desktop/LICENSE"), "GPLv2 with the Classpath exception");
}

// Some numbers behind the table. Totals of 3 and 4 bytes pass a limit of 7 and fail 6. A link to a
// 3-byte file counts again, so 3 + 3 exceeds 5. The 200,000-byte file passes alone but fails with
// two link copies, 600,000 bytes in all, which holds while the archive takes at least 200 and
// under 600 bytes. The declared 2,147,483,649 is 2 GiB plus one byte.
TEST(ExtractTarGzSafely, Refusals) {
  // An ordinary entry placed first where a case needs something to collide with or link to. The
  // link out of the tree names this very file, yet is refused because "../../" from jdk climbs
  // above the root.
  const TarEntry file{.name = "jdk/release", .data = "JAVA_VERSION=17"};
  // Each case gives a label, the entries, the total limit and the expected error, where nullptr
  // means the extraction succeeds.
  const std::vector<ExtractionCase<TarEntry>> cases = {
      {"climbs out", {{.name = "../x", .data = "x"}}, kNoLimit, "Unsafe archive path."},
      {"rooted", {{.name = "/x", .data = "x"}}, kNoLimit, "Unsafe file path."},
      {"drive", {{.name = "C:x", .data = "x"}}, kNoLimit, "Unsafe file path."},
      {"reserved name", {{.name = "nul.txt", .data = "x"}}, kNoLimit, "Reserved Windows filename."},
      {"names differing in case",
       {file, {.name = "JDK/Release", .data = "y"}},
       kNoLimit,
       "Archive contains colliding paths."},
      {"link out of the tree",
       {file, {.name = "jdk/x", .kind = TarKind::symlink, .link = "../../jdk/release"}},
       kNoLimit,
       kLink},
      {"absolute link", {{.name = "x", .kind = TarKind::symlink, .link = "/etc/passwd"}}, kNoLimit, kLink},
      {"link to a folder",
       {{.name = "d/", .kind = TarKind::folder}, {.name = "x", .kind = TarKind::symlink, .link = "d"}},
       kNoLimit,
       kLink},
      {"link to nothing in the archive", {{.name = "x", .kind = TarKind::symlink, .link = "missing"}}, kNoLimit, kLink},
      {"hard link", {file, {.name = "jdk/copy", .kind = TarKind::hardlink, .link = "jdk/release"}}, kNoLimit, kLink},
      {"FIFO", {{.name = "pipe", .kind = TarKind::fifo}}, kNoLimit, "Unsupported file type."},
      {"device", {{.name = "null", .kind = TarKind::char_device}}, kNoLimit, "Unsupported file type."},
      {"total equal to the limit", {{.name = "a", .data = "123"}, {.name = "b", .data = "4567"}}, 7, nullptr},
      {"total above the limit", {{.name = "a", .data = "123"}, {.name = "b", .data = "4567"}}, 6, kLimits},
      {"a link's copy counts toward the total",
       {{.name = "a", .data = "123"}, {.name = "b", .kind = TarKind::symlink, .link = "a"}},
       5,
       kLimits},
      {"one file within 1000 times the archive", {{.name = "a", .data = std::string(200'000, 'a')}}, kNoLimit, nullptr},
      {"link copies beyond 1000 times the archive",
       {{.name = "a", .data = std::string(200'000, 'a')},
        {.name = "b", .kind = TarKind::symlink, .link = "a"},
        {.name = "c", .kind = TarKind::symlink, .link = "a"}},
       kNoLimit,
       kLimits},
      {"entry above 2 GiB", {{.name = "big", .declared_size = 2'147'483'649}}, kNoLimit, kLimits},
      {"far beyond 1000 times the archive", {{.name = "bomb", .declared_size = 100'000'000}}, kNoLimit, kLimits},
      {"data shorter than the header says",
       {{.name = "short", .data = "abc", .declared_size = 2000}},
       kNoLimit,
       "Truncated tar archive"},
  };
  run_extraction_cases<TarEntry>(cases, extract);
}

TEST(ExtractTarGzSafely, NamesOfACaseSensitiveTree) {
  TempDataDir data;
  // With case folding on, the first two names are refused as colliding. Here they must stay
  // separate, and so must a folder and a file whose names differ only in case. The test needs a
  // case-sensitive disk beneath it.
  write_tar_gz(data / "runtime.tar.gz", {{.name = "jdk/release", .data = "lower"},
                                         {.name = "JDK/Release", .data = "upper"},
                                         {.name = "jdk/legal/", .kind = TarKind::folder},
                                         {.name = "jdk/LEGAL", .data = "file"}});
  platform::LinuxFileSystem files;
  // Called directly because the extract helper has no parameter for options.
  const Status result = extract_tar_gz_safely(files, data.links(), data / "runtime.tar.gz", data / "out", kNoLimit,
                                              {.fold_case = false, .excluded = {}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(data / "out/jdk/release"), "lower");
  EXPECT_EQ(read_file(data / "out/JDK/Release"), "upper");
  EXPECT_TRUE(fs::is_directory(data / "out/jdk/legal"));
  EXPECT_EQ(read_file(data / "out/jdk/LEGAL"), "file");
}

TEST(ExtractTarGzSafely, EntryCountLimit) {
  // Without a central directory the count is known only as entries arrive: the first 50,000
  // are written, the next one ends the extraction.
  std::vector<TarEntry> entries;
  // The bound is inclusive, giving 50,001 entries, f0 to f50000. They carry no data, so the size
  // limits stay out of the way and the count alone ends the run.
  for (int i = 0; i <= 50'000; ++i) entries.push_back({.name = "f" + std::to_string(i)});
  TempDataDir data;
  EXPECT_EQ(extract(data, entries).error(), "Archive has too many entries.");
  // f49999 is the 50,000th entry. Files written before the failure remain in the destination, so
  // an error does not mean an empty folder.
  EXPECT_TRUE(fs::exists(data / "out/f49999"));
  EXPECT_FALSE(fs::exists(data / "out/f50000"));
}

TEST(ExtractTarGzSafely, ArchiveAndDestinationChecks) {
  check_archive_and_destination(
      extract_tar_gz_safely, [](const fs::path& path) { write_tar_gz(path, {{.name = "a", .data = "a"}}); },
      "Unrecognized archive format");
}

TEST(ExtractTarGzSafely, ALinkSwappedInForAFolderDuringTheExtractionIsRefused) {
  check_link_swapped_in(extract_tar_gz_safely, [](const fs::path& path) {
    // Folder b has no entry of its own and is implied by b/c, then needed again for b/d.
    write_tar_gz(path, {{.name = "a", .data = std::string(1000, 'a')},
                        {.name = "b/c", .data = std::string(1000, 'c')},
                        {.name = "b/d", .data = std::string(1000, 'd')}});
  });
}

TEST(ExtractTarGzSafely, AFullDiskStopsAtTheEntryThatDoesNotFit) {
  check_full_disk(extract_tar_gz_safely, [](const fs::path& path) {
    // Two entries of equal size: a disk with room for 1000 bytes but not 2000 would take a and
    // fail at b/c.
    write_tar_gz(path,
                 {{.name = "a", .data = std::string(1000, 'a')}, {.name = "b/c", .data = std::string(1000, 'c')}});
  });
}

}  // namespace
}  // namespace tolm::storage
