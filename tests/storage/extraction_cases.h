// The table form shared by the ZIP and tar extraction tests: each case builds an archive of its
// entries in a fresh data directory, extracts it with its limit and expects success or a message;
// and the checks both formats pass alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

// A LinuxFileSystem whose folder writer, just before the entry `at` is opened, moves the folder
// `folder` of the destination away and puts a link to `outside` in its place: an attacker racing
// the extraction.
class SwappingFileSystem final : public platform::FileSystem {
 public:
  SwappingFileSystem(std::filesystem::path at, std::filesystem::path folder, std::filesystem::path outside)
      : at_(std::move(at)), folder_(std::move(folder)), outside_(std::move(outside)) {}

  Result<std::unique_ptr<platform::FolderWriter>> open_folder_writer(const std::filesystem::path& folder) override {
    TOLM_ASSIGN_OR_RETURN(std::unique_ptr<platform::FolderWriter> inner, real_.open_folder_writer(folder));
    if (inner == nullptr) return inner;
    opened_ = true;
    return std::unique_ptr<platform::FolderWriter>(std::make_unique<Writer>(*this, folder, std::move(inner)));
  }
  // Whether the kernel gave a folder writer at all (else the extraction checked by path).
  bool opened() const { return opened_; }

  Status create_folders(const std::filesystem::path& f) override { return real_.create_folders(f); }
  Result<bool> create_folder(const std::filesystem::path& f) override { return real_.create_folder(f); }
  Status rename(const std::filesystem::path& a, const std::filesystem::path& b) override { return real_.rename(a, b); }
  Result<platform::RenameOutcome> rename_no_replace(const std::filesystem::path& a,
                                                    const std::filesystem::path& b) override {
    return real_.rename_no_replace(a, b);
  }
  Status remove(const std::filesystem::path& p) override { return real_.remove(p); }
  Status remove_tree(const std::filesystem::path& p) override { return real_.remove_tree(p); }
  Status copy_file(const std::filesystem::path& a, const std::filesystem::path& b) override {
    return real_.copy_file(a, b);
  }
  Status write_file(const std::filesystem::path& p, std::string_view bytes) override {
    return real_.write_file(p, bytes);
  }
  Status write_file_in_place(const std::filesystem::path& p, std::string_view bytes) override {
    return real_.write_file_in_place(p, bytes);
  }
  Result<std::unique_ptr<platform::FileWriter>> open_output(const std::filesystem::path& p,
                                                            platform::OutputFile::Mode mode) override {
    return real_.open_output(p, mode);
  }
  Status sync_folder(const std::filesystem::path& p) override { return real_.sync_folder(p); }
  Status sync_file_system(const std::filesystem::path& p) override { return real_.sync_file_system(p); }
  Status set_permissions(const std::filesystem::path& p, std::filesystem::perms mode) override {
    return real_.set_permissions(p, mode);
  }
  Status sync_file(const std::filesystem::path& p) override { return real_.sync_file(p); }

 private:
  class Writer final : public platform::FolderWriter {
   public:
    Writer(SwappingFileSystem& owner, std::filesystem::path root, std::unique_ptr<platform::FolderWriter> inner)
        : owner_(owner), root_(std::move(root)), inner_(std::move(inner)) {}
    Status create_folders(const std::filesystem::path& relative) override { return inner_->create_folders(relative); }
    Result<std::unique_ptr<platform::FileWriter>> open_file(const std::filesystem::path& relative,
                                                            std::filesystem::perms mode) override {
      if (relative == owner_.at_) {
        const std::filesystem::path folder = root_ / owner_.folder_;
        std::filesystem::rename(folder, root_.parent_path() / "moved-away");
        std::filesystem::create_directory_symlink(owner_.outside_, folder);
      }
      return inner_->open_file(relative, mode);
    }

   private:
    SwappingFileSystem& owner_;
    std::filesystem::path root_;
    std::unique_ptr<platform::FolderWriter> inner_;
  };

  platform::LinuxFileSystem real_;
  std::filesystem::path at_;
  std::filesystem::path folder_;
  std::filesystem::path outside_;
  bool opened_ = false;
};

// What both formats answer when a folder of the destination is swapped for a link to a folder
// outside between two of its entries: the link rule's text, and nothing written outside.
// `write_three` writes an archive of "a", "b/c" and "b/d", 1000 bytes each.
inline void check_link_swapped_in(Extractor extract,
                                  const std::function<void(const std::filesystem::path&)>& write_three) {
  constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
  testing::TempDataDir data;
  testing::TempDir outside;
  write_three(data / "three");
  SwappingFileSystem files("b/d", "b", outside.path());
  EXPECT_EQ(extract(files, data.links(), data / "three", data / "out", kNoLimit, {}).error(), kLinksRefused);
  ASSERT_TRUE(files.opened()) << "the kernel has no openat2: the extraction checked by path";
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_EQ(testing::read_file(data / "moved-away/c"), std::string(1000, 'c'));
}

}  // namespace tolm::storage
