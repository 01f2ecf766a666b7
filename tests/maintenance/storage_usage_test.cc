/*
 * Builds small data directories with files of known length and checks the byte totals that
 * `storage_usage` returns as JSON, one number per measured folder. The cases cover what must not
 * distort a total: links, special files, folders that are absent or not measured, and sums too
 * large for 64 bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "maintenance/maintenance.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace tolm::maintenance {
namespace {
namespace fs = std::filesystem;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

// The expected numbers follow from the texts: games 100 + 23 = 123, cache 8, reports 5, trash 2.
// `backups` was never created and still appears, with 0. The links in `trash` add neither their
// target's 5000 bytes nor their own length.
TEST(StorageUsage, BytesOfEachFolderInKeyOrderWithoutLinksOrFoldersCounted) {
  TempDataDir data;
  TempDir outside;
  write_file(data / "games/survival/saves/world/level.dat", std::string(100, 'l'));
  write_file(data / "games/creative/options.txt", std::string(23, 'o'));
  fs::create_directories(data / "games/creative/mods/empty");
  write_file(data / "cache/versions/1.21.4.json", "{\"id\":1}");
  write_file(data / "reports/a.zip", "zip!!");
  write_file(data / "trash/old.txt", "ab");
  write_file(data / "logs/tolm.log", "not measured");
  write_file(data / "downloads/part", "not measured");
  write_file(outside / "big.bin", std::string(5000, 'b'));
  fs::create_symlink(outside / "big.bin", data / "trash/file-link");
  fs::create_directory_symlink(outside.path(), data / "trash/folder-link");

  const Result<nlohmann::json> usage = storage_usage(data.path());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(usage->dump(), R"({"backups":0,"cache":8,"games":123,"reports":5,"trash":2})");
}

// The 700 bytes behind the link are left out, and the result is a plain 0, not an error.
TEST(StorageUsage, AMeasuredFolderThatIsALinkCountsNothing) {
  TempDataDir data;
  TempDir outside;
  write_file(outside / "world.dat", std::string(700, 'w'));
  fs::create_directory_symlink(outside.path(), data / "games");
  const Result<nlohmann::json> usage = storage_usage(data.path());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(usage->at("games"), 0);
}

// A FIFO is measured like any entry that is no folder (its length, 0), never opened, and the
// measurement goes on.
TEST(StorageUsage, ASpecialFileCountsItsLength) {
  TempDataDir data;
  write_file(data / "games/survival/options.txt", std::string(40, 'o'));
  ASSERT_EQ(mkfifo((data / "games/survival/pipe").c_str(), 0600), 0);
  const Result<nlohmann::json> usage = storage_usage(data.path());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(usage->at("games"), 40);
}

// Sparse files on a memory file system give lengths whose sum does not fit in 64 bits.
TEST(StorageUsage, ASumBeyondSixtyFourBitsSaturates) {
  const fs::path shm = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(shm, ec)) GTEST_SKIP() << "no /dev/shm";
  // Must come before `TempDataDir`, so that the variable is already set when the temporary folder
  // is chosen.
  const testing::ScopedEnvironmentVariable temporary_folder("TMPDIR", shm.string());
  TempDataDir data;
  // Four files of 2^62 bytes add up to 2^64, one more than the largest 64-bit value. A plain sum
  // would wrap round to 0; the expected result stays at the maximum.
  for (const char* name : {"a", "b", "c", "d"}) {
    write_file(data / "backups" / name, "");
    fs::resize_file(data / "backups" / name, uint64_t{1} << 62, ec);
    if (ec) GTEST_SKIP() << "sparse files of 4 EiB are not supported here: " << ec.message();
  }
  const Result<nlohmann::json> usage = storage_usage(data.path());
  ASSERT_TRUE(usage.ok()) << usage.error();
  EXPECT_EQ(usage->at("backups").get<uint64_t>(), std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace tolm::maintenance
