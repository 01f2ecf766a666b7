// A FileSystem that forwards every call to another one (the real one unless given another) and
// injects the faults a test arms, each named for the trouble it plays: a rename that another
// program blocks, a disk that fills up, a copy that comes out different from its source. It logs
// every call, so that a test can also tell what was written and how often. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tolm::testing {

class FaultFileSystem final : public platform::FileSystem {
 public:
  // One call as it reached the wrapper: its member's name ("rename", "write_file", ...), its
  // path and, for renames and copies, the second path.
  struct Call {
    std::string name;
    std::filesystem::path path;
    std::filesystem::path other;
  };

  // Forwards to `inner`; null: a LinuxFileSystem of its own.
  explicit FaultFileSystem(std::shared_ptr<platform::FileSystem> inner = nullptr);

  // The next rename of either kind (with `from`: the next one of that source) fails with the
  // system's text for `error` and moves nothing; later ones go through.
  void fail_next_rename(int error, std::optional<std::filesystem::path> from = std::nullopt);
  // From now on `bytes` more bytes may be written, by write_file, output streams and copies alike. A write that
  // would pass the limit writes what fits and fails with ENOSPC's text, as does every write
  // after it; a copy that does not fit fails before it starts.
  void no_space_after(uint64_t bytes);
  // The next copy_file copies, then changes the copy's first byte (an empty copy gains one).
  void corrupt_next_copy();

  // Every call so far, in order.
  std::vector<Call> calls() const;
  // How many of the calls named `name` had `path` as their first path.
  size_t count(std::string_view name, const std::filesystem::path& path) const;
  // How many write_file calls wrote `path` itself (an atomic write writes a temporary file
  // beside it: renames_onto counts those).
  size_t writes_to(const std::filesystem::path& path) const;
  // How many renames of either kind moved something onto `path`: the atomic writes of `path`.
  size_t renames_onto(const std::filesystem::path& path) const;

  Status create_folders(const std::filesystem::path& folder) override;
  Result<bool> create_folder(const std::filesystem::path& folder) override;
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status remove(const std::filesystem::path& path) override;
  Status remove_tree(const std::filesystem::path& path) override;
  Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status write_file(const std::filesystem::path& path, std::string_view bytes) override;
  Result<std::unique_ptr<platform::FileWriter>> open_output(const std::filesystem::path& path,
                                                            platform::OutputFile::Mode mode) override;
  Status sync_folder(const std::filesystem::path& folder) override;
  Status sync_file_system(const std::filesystem::path& path) override;
  Status set_permissions(const std::filesystem::path& path, std::filesystem::perms mode) override;
  Status sync_file(const std::filesystem::path& path) override;

 private:
  void log(std::string name, const std::filesystem::path& path, const std::filesystem::path& other = {});
  // The armed rename failure for a rename of `from`, taken; nothing when none applies.
  std::optional<int> take_rename_failure(const std::filesystem::path& from);
  // How many of `wanted` bytes may be written now; spends them.
  uint64_t take_room(uint64_t wanted);
  bool take_corruption();

  const std::shared_ptr<platform::FileSystem> inner_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::optional<int> rename_error_;
  std::optional<std::filesystem::path> rename_from_;
  std::optional<uint64_t> room_;  // none: no limit
  bool corrupt_copy_ = false;
};

}  // namespace tolm::testing
