// FileMoves for tests: the real file system, with the faults a content install meets in the
// field. fail_next_rename makes the next rename (with `to`: the next one onto that path) fail with the given error
// (EXDEV: the download and the game lie on different file systems); make_immutable refuses every rename and
// removal of one path with EPERM, as for a file marked immutable (chattr +i); no_space_after lets every later copy of a
// larger file write that many bytes and then fail with ENOSPC, leaving the part it wrote behind as a real copy would;
// before_next_rename runs once just before the next rename, as another program acting between a check and the move
// would. It remembers the paths it was asked to write.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "content/content_place.h"
#include "platform/linux/linux_file_system.h"

namespace tolm::content {

class FaultyFileMoves final : public FileMoves {
 public:
  void fail_next_rename(int error, std::optional<std::filesystem::path> to = std::nullopt) {
    next_rename_error_ = error;
    next_rename_to_ = std::move(to);
  }
  void make_immutable(std::filesystem::path path) { immutable_.push_back(std::move(path)); }
  void no_space_after(uint64_t bytes) { space_ = bytes; }
  void before_next_rename(std::function<void()> action) { before_rename_ = std::move(action); }

  std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (const std::optional<std::error_code> fault = rename_fault(to)) return *fault;
    if (is_immutable(from)) return std::error_code(EPERM, std::system_category());
    return real_.rename_no_replace(from, to);
  }

  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override {
    targets_.push_back(to);
    if (!space_ || std::filesystem::file_size(from) <= *space_) return real_.copy_file(from, to);
    std::ifstream in(from, std::ios::binary);
    std::string part(*space_, '\0');
    in.read(part.data(), static_cast<std::streamsize>(part.size()));
    std::ofstream(to, std::ios::binary) << part;
    return std::error_code(ENOSPC, std::system_category());
  }

  std::error_code remove(const std::filesystem::path& path) override {
    if (is_immutable(path)) return std::error_code(EPERM, std::system_category());
    return real_.remove(path);
  }

  // Every `to` of a rename or copy, in order.
  const std::vector<std::filesystem::path>& targets() const { return targets_; }

 private:
  // What a rename of either kind meets before it reaches the file system.
  std::optional<std::error_code> rename_fault(const std::filesystem::path& to) {
    targets_.push_back(to);
    if (before_rename_) std::exchange(before_rename_, nullptr)();
    if (!next_rename_error_ || (next_rename_to_ && *next_rename_to_ != to)) return std::nullopt;
    const int error = *next_rename_error_;
    next_rename_error_.reset();
    return std::error_code(error, std::system_category());
  }

  platform::LinuxFileSystem system_;
  SystemFileMoves real_{system_};
  bool is_immutable(const std::filesystem::path& path) const {
    return std::find(immutable_.begin(), immutable_.end(), path) != immutable_.end();
  }

  std::optional<int> next_rename_error_;
  std::optional<std::filesystem::path> next_rename_to_;
  std::vector<std::filesystem::path> immutable_;
  std::optional<uint64_t> space_;
  std::function<void()> before_rename_;
  std::vector<std::filesystem::path> targets_;
};

}  // namespace tolm::content
