// The program's one file copy: the system's own error when the disk fills up, on the kernel's
// copy within a file system and on the read-and-write path across file systems, and what it
// copies, replaces and refuses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/linux_file_system.h"
#include "support/process_state.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace tolm::platform {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::SmallDisk;
using testing::TempDir;
using testing::write_file;

constexpr const char* kDiskFull = "No space left on device (os error 28)";

std::string error_of(const Status& status) { return status.ok() ? "(ok)" : status.error(); }

// Bytes that differ along the file, so a copy that drops or repeats a block is seen.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return bytes;
}

TEST(FileCopy, AFullDiskAnswersTheSystemsOwnError) {
  SmallDisk disk(512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
  TempDir elsewhere;
  LinuxFileSystem files;
  write_file(elsewhere / "big.bin", pattern(2 * 1024 * 1024));
  write_file(disk / "half.bin", pattern(300 * 1024));

  // Across file systems the kernel refuses its own copy: the bytes go through read and write.
  EXPECT_EQ(error_of(files.copy_file(elsewhere / "big.bin", disk / "big.bin")), kDiskFull);
  ASSERT_TRUE(fs::remove(disk / "big.bin"));
  // Within the small disk the kernel copies, until it is full.
  EXPECT_EQ(error_of(files.copy_file(disk / "half.bin", disk / "again.bin")), kDiskFull);
}

TEST(FileCopy, AFileSizeLimitAnswersTheSystemsOwnError) {
  // The same short write as a full disk, where no file system may be mounted: the process's own
  // limit on the size of a file it writes.
  TempDir dir;
  LinuxFileSystem files;
  write_file(dir / "big.bin", pattern(256 * 1024));
  Status copied = ok_status();
  {
    const testing::ScopedSignalHandler quiet(SIGXFSZ, SIG_IGN);
    const testing::ScopedResourceLimit limited(RLIMIT_FSIZE, 100 * 1024);
    ASSERT_TRUE(limited.ok());
    copied = files.copy_file(dir / "big.bin", dir / "copy.bin");
  }
  EXPECT_EQ(error_of(copied), "File too large (os error 27)");
}

TEST(FileCopy, CopiesEveryByteOverAnOlderFileWithTheSourcesPermissions) {
  SmallDisk disk(4 * 1024 * 1024);
  TempDir dir;
  LinuxFileSystem files;
  const std::string bytes = pattern(1024 * 1024 + 17);
  write_file(dir / "source.bin", bytes);
  ASSERT_EQ(::chmod((dir / "source.bin").c_str(), 04750), 0);
  write_file(dir / "older.bin", pattern(2 * 1024 * 1024));
  write_file(dir / "empty.bin", "");

  struct Case {
    const char* label;
    fs::path from;
    fs::path to;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"a new file", dir / "source.bin", dir / "new.bin", bytes},
      {"over a longer file", dir / "source.bin", dir / "older.bin", bytes},
      {"an empty file", dir / "empty.bin", dir / "empty-copy.bin", ""},
  };
  if (disk.mounted()) cases.push_back({"across file systems", dir / "source.bin", disk / "copy.bin", bytes});
  for (const Case& c : cases) {
    ASSERT_EQ(error_of(files.copy_file(c.from, c.to)), "(ok)") << c.label;
    EXPECT_EQ(read_file(c.to), c.expected) << c.label;
  }
  struct stat copied {};
  ASSERT_EQ(::stat((dir / "new.bin").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0750u) << "the setuid bit travelled or the permissions did not";
}

TEST(FileCopy, OnlyRegularFilesAreReadOrWrittenAndTheSourceNeverOverItself) {
  TempDir dir;
  LinuxFileSystem files;
  write_file(dir / "source.bin", "kept");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  const struct {
    const char* label;
    fs::path from;
    fs::path to;
    const char* expected;
  } cases[] = {
      {"a FIFO as the source", dir / "pipe", dir / "copy", "Unsupported file type."},
      {"a folder as the source", dir / "folder", dir / "copy", "Is a directory (os error 21)"},
      {"a missing source", dir / "missing", dir / "copy", "No such file or directory (os error 2)"},
      {"a FIFO nobody reads as the target", dir / "source.bin", dir / "pipe", "No such device or address (os error 6)"},
      {"a device as the target", dir / "source.bin", "/dev/null", "Unsupported file type."},
      {"a folder as the target", dir / "source.bin", dir / "folder", "Is a directory (os error 21)"},
      {"the source itself", dir / "source.bin", dir / "source.bin", "File exists (os error 17)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(files.copy_file(c.from, c.to)), c.expected) << c.label;
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_EQ(read_file(dir / "source.bin"), "kept");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

}  // namespace
}  // namespace tolm::platform
