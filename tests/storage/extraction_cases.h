// The table form shared by the ZIP and tar extraction tests: each case builds an archive of its
// entries in a fresh data directory, extracts it with its limit and expects success or a message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "platform/result.h"
#include "storage/path_safety.h"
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

using Extractor = Status (*)(const LinkGuard&, const std::filesystem::path&, const std::filesystem::path&,
                             std::uint64_t);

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

  EXPECT_EQ(extract(data.links(), data / "missing", data / "out", kNoLimit).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(extract(data.links(), data / "plain.txt", data / "out", kNoLimit).error(), not_an_archive);
  EXPECT_EQ(extract(data.links(), data / "good", data / "linked/out", kNoLimit).error(), kLinksRefused);
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace tolm::storage
