// The table form shared by the ZIP and tar extraction tests: each case builds an archive of its
// entries in a fresh data directory, extracts it with its limit and expects success or a message;
// and the checks both formats pass alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/linux_file_system.h"
#include "storage/archive.h"
#include "storage/path_safety.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace tolm::storage {

template <class Entry>
struct ExtractionCase {
  const char* label;
  std::vector<Entry> entries;
  std::uint64_t limit;
  const char* expected;  // nullptr: extracted
};

template <class Entry>
void run_extraction_cases(
    const std::vector<ExtractionCase<Entry>>& cases,
    const std::function<Status(const testing::TempDataDir&, const std::vector<Entry>&, std::uint64_t)>& extract) {
  for (const ExtractionCase<Entry>& c : cases) {
    testing::TempDataDir data;
    const Status result = extract(data, c.entries, c.limit);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.ok()) << c.label << ": " << result.error();
    } else {
      EXPECT_EQ(result.error(), c.expected) << c.label;
    }
  }
}

using Extractor = Status (*)(platform::FileSystem&, const LinkGuard&, const std::filesystem::path&,
                             const std::filesystem::path&, std::uint64_t, const ExtractionOptions&);

// What both formats answer before reading any entry: a missing archive, a file of another kind
// (with the reader's own message) and a destination under a link, which receives nothing.
inline void check_archive_and_destination(Extractor extract,
                                          const std::function<void(const std::filesystem::path&)>& write_good,
                                          const char* not_an_archive) {
  namespace fs = std::filesystem;
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  testing::TempDataDir data;
  testing::TempDir outside;
  testing::write_file(data / "plain.txt", "plain text, not an archive");
  write_good(data / "good");
  fs::create_directory_symlink(outside.path(), data / "linked");
  platform::LinuxFileSystem files;

  EXPECT_EQ(extract(files, data.links(), data / "missing", data / "out", kNoLimit, {}).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(extract(files, data.links(), data / "plain.txt", data / "out", kNoLimit, {}).error(), not_an_archive);
  EXPECT_EQ(extract(files, data.links(), data / "good", data / "linked/out", kNoLimit, {}).error(),
            "Links and junctions are not permitted here.");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// What both formats answer when the disk fills in the middle of an entry: the system's text, the
// entries before it whole, and nothing written after the first write that did not fit.
// `write_two` writes an archive of "a" and "b/c", 1000 bytes each.
inline void check_full_disk(Extractor extract, const std::function<void(const std::filesystem::path&)>& write_two) {
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  testing::TempDataDir data;
  write_two(data / "two");
  testing::FaultFileSystem files;
  files.no_space_after(1500);
  EXPECT_EQ(extract(files, data.links(), data / "two", data / "out", kNoLimit, {}).error(),
            "No space left on device (os error 28)");
  EXPECT_EQ(testing::read_file(data / "out/a"), std::string(1000, 'a'));
  EXPECT_EQ(testing::read_file(data / "out/b/c"), std::string(500, 'c'));
}

}  // namespace tolm::storage
