// A FileSystem that forwards every call to another one (the real one unless given another) and
// injects the faults a test arms, each named for the trouble it plays: a rename that another
// program blocks or that meets a second file system, a disk that fills up, a copy that comes out
// different from its source, a file marked immutable, another program acting just before a
// rename. It logs every call, so that a test can also tell what was written and how often. Any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace tolm::testing {

class FaultFileSystem final : public platform::FileSystem {
 public:
  // One call as it reached the wrapper: its member's name ("rename", "write_file", ...), its
  // path and, for renames and copies, the second path (for create_folders: the topmost folder
  // missing before the call, empty when none was; for create_link: the link's target).
  struct Call {
    std::string name;
    std::filesystem::path path;
    std::filesystem::path other;
  };

  // Forwards to `inner`; null: a LinuxFileSystem of its own.
  explicit FaultFileSystem(std::shared_ptr<platform::FileSystem> inner = nullptr);

  // The next rename of either kind (with `from`: the next one of that source) fails with the
  // system's failure for `error` and moves nothing; later ones go through.
  void fail_next_rename(int error, std::optional<std::filesystem::path> from = std::nullopt);
  // The same for the next rename of either kind onto `to` (EXDEV: the download and the game lie
  // on different file systems).
  void fail_next_rename_onto(int error, std::filesystem::path to);
  // Runs `action` once, just before the next rename of either kind reaches the file system, as
  // another program acting between a check and the move would; it may arm further faults.
  void before_next_rename(std::function<void()> action);
  // Runs `action` once, just before the first call named `name` (as Call names them) whose path
  // or second path, as text, begins with `prefix` reaches the file system: a point at which a
  // test stops the process.
  void before_first_call(std::string name, std::string prefix, std::function<void()> action);
  // From now on every rename of `path` and its removal fail with EPERM, as for a file marked
  // immutable (chattr +i).
  void make_immutable(std::filesystem::path path);
  // From now on `bytes` more bytes may be written, by write_file, output streams and copies
  // alike. A write that would pass the limit writes what fits and fails with ENOSPC, as does
  // every write after it; a copy that does not fit leaves what fitted at its target, as a real
  // copy onto a full disk does.
  void no_space_after(uint64_t bytes);
  // The next copy_file copies, then changes the copy's first byte (an empty copy gains one).
  void corrupt_next_copy();
  // Counting every call from 1 (every member, and the write, sync and close of the writers that
  // open_output gives): call `n` fails with the system's failure for `error` (ENOSPC, EIO, EBUSY)
  // and does nothing; the others go through.
  void fail_call(uint64_t n, int error);
  // Call `n` (counted as for fail_call) ends the process with _exit(`status`) before it reaches
  // the file system, as a kill at that moment would; for a forked child.
  void exit_at_call(uint64_t n, int status = 0);
  // How many calls have been counted so far: a clean run's count bounds the calls to fail.
  uint64_t call_count() const;

  // Every call so far, in order.
  std::vector<Call> calls() const;
  // How many of the calls named `name` had `path` as their first path.
  size_t count(std::string_view name, const std::filesystem::path& path) const;
  // How many write_file calls wrote `path` itself (an atomic write writes a temporary file
  // beside it: renames_onto counts those).
  size_t writes_to(const std::filesystem::path& path) const;
  // How many renames of either kind moved something onto `path`: the atomic writes of `path`.
  size_t renames_onto(const std::filesystem::path& path) const;
  // The second path of every rename of either kind and every copy, in order.
  std::vector<std::filesystem::path> targets() const;
  // Which of `files` a power cut now could take, by the record of flushes: a file is lost when
  // its bytes were written (an output stream, a copy, an in-place write) and not flushed since
  // (a stream's sync, sync_file, sync_file_data), or when its own name or the name of a folder on
  // its way below `root` was made (created, or renamed onto) and the folder holding it was not
  // flushed since (sync_folder). sync_file_system flushes everything; `root` itself is taken as
  // settled. create_folders logs, as its second path, the topmost folder it is to make.
  // After a cut of the power (cut_power_at_record), the calls up to the cut alone count, and the
  // record's name and those of the folders on its way are taken as on the disk.
  std::vector<std::filesystem::path> lost_in_power_cut(const std::vector<std::filesystem::path>& files,
                                                       const std::filesystem::path& root) const;

  // Cuts the power the moment a record is made: a path that `is_record` accepts, written, copied
  // or renamed onto since this call and there, while `ready` (when given) answers true. Every
  // call after the one that made it fails with EIO's failure and reaches nothing, as on a machine
  // that stopped. The record's name then counts as on the disk though its folder was not flushed,
  // as a flush of anything else on the same file system may carry it there: the worst case for
  // the files it names, which a writer must have flushed before it. `is_record` and `ready` run on
  // the calling thread with the wrapper locked, and must not call it.
  void cut_power_at_record(std::function<bool(const std::filesystem::path&)> is_record,
                           std::function<bool()> ready = {});
  // Whether the power has been cut.
  bool power_is_cut() const;
  // The disk as the next start finds it after the cut: every regular file below `root` that
  // lost_in_power_cut names is removed (a file whose bytes or name never reached the disk is not
  // there whole), through the real file system and not through this wrapper.
  void keep_only_flushed(const std::filesystem::path& root) const;

  Status create_folders(const std::filesystem::path& folder) override;
  Result<bool> create_folder(const std::filesystem::path& folder) override;
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Result<platform::RenameOutcome> rename_no_replace(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) override;
  Status remove(const std::filesystem::path& path) override;
  Status remove_tree(const std::filesystem::path& path) override;
  Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status write_file(const std::filesystem::path& path, std::string_view bytes) override;
  Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes) override;
  Result<std::unique_ptr<platform::FileWriter>> open_output(const std::filesystem::path& path,
                                                            platform::OutputFile::Mode mode) override;
  Status sync_folder(const std::filesystem::path& folder) override;
  Status sync_file_system(const std::filesystem::path& path) override;
  Status create_link(const std::filesystem::path& target, const std::filesystem::path& link) override;
  // Logged under the path, not counted: it promises nothing and changes nothing a test reads.
  Status start_write_back(const std::filesystem::path& path) override;
  Status set_permissions(const std::filesystem::path& path, std::filesystem::perms mode) override;
  Status sync_file(const std::filesystem::path& path) override;
  Status sync_file_data(const std::filesystem::path& path) override;

 private:
  void log(std::string name, const std::filesystem::path& path, const std::filesystem::path& other = {});
  // What a rename of `from` onto `to` meets before the file system: the action armed before it
  // (run), then an immutable source or the armed failure that applies (taken).
  std::optional<int> rename_fault(const std::filesystem::path& from, const std::filesystem::path& to);
  bool is_immutable(const std::filesystem::path& path) const;
  // How many of `wanted` bytes may be written now; spends them.
  uint64_t take_room(uint64_t wanted);
  bool take_corruption();
  // Counts one call: the error armed for it by fail_call, if any (or the exit armed for it), or
  // EIO once the power is cut.
  std::optional<int> counted_call();
  // Whether the power is off, cutting it now when the awaited record has just been made. With the
  // lock held.
  bool power_goes_off();

  const std::shared_ptr<platform::FileSystem> inner_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::optional<int> rename_error_;
  std::optional<std::filesystem::path> rename_from_;
  std::optional<std::filesystem::path> rename_to_;
  std::function<void()> before_rename_;
  struct CallHook {
    std::string name;
    std::string prefix;
    std::function<void()> action;
  };
  std::optional<CallHook> before_call_;
  std::vector<std::filesystem::path> immutable_;
  std::optional<uint64_t> room_;  // none: no limit
  bool corrupt_copy_ = false;
  uint64_t counted_ = 0;
  // The cut of the power that cut_power_at_record arms, and the number of calls made before the
  // cut.
  struct PowerCut;
  std::shared_ptr<PowerCut> power_cut_;
  std::optional<size_t> calls_before_cut_;
  std::optional<std::pair<uint64_t, int>> failing_call_;  // call number, error
  std::optional<std::pair<uint64_t, int>> exit_call_;     // call number, exit status
};

}  // namespace tolm::testing
