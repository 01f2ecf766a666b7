// The rules every archive extraction shares, whatever the format: the entry count, the entry
// names and their collisions, the size budget and the way an entry's bytes reach its file.
// Used by the ZIP and tar readers only; not part of the module's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "storage/archive.h"
#include "storage/path_safety.h"

namespace tolm::storage {

inline constexpr const char* kArchiveSizeMismatch = "Archive entry size does not match its metadata.";
inline constexpr const char* kArchiveLimits = "Archive exceeds extraction limits.";
inline constexpr const char* kArchiveLink = "Archive contains a link.";

// Fills `buffer` with at most `size` bytes of the entry: the count (0 at its end) or the
// reader's failure.
using EntryReader = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// The state of one extraction: the file system it writes through, the entries admitted so far
// and the declared bytes they add up to. Entries are written below the destination through the
// file system's FolderWriter where it has one (the kernel then refuses links on the way), else
// by path after refuse_links.
class ExtractionGuard {
 public:
  ExtractionGuard(platform::FileSystem& files, LinkGuard links, std::filesystem::path destination,
                  std::uint64_t total_limit, ExtractionOptions options);

  // "Archive has too many entries." once `count` entries exceed the limit.
  static Status check_entry_count(std::uint64_t count);

  // Whether the entry of this stored name is left out of the extraction.
  bool excluded(std::string_view name) const;

  // The output path of an entry name: its safe relative path below the destination (returned in
  // `relative`), checked by refuse_links until the destination is open as a FolderWriter, and its
  // collision key (letter case folded when the options say so) recorded. Fails with the path
  // rules' messages, "Links and junctions are not permitted here." or "Archive contains
  // colliding paths.".
  Result<std::filesystem::path> admit_name(std::string_view name, std::filesystem::path& relative);

  // Adds an entry's declared size to the total: "Archive size overflow" beyond 64 bits,
  // kArchiveLimits above 2 GiB or when the total passes the caller's limit.
  Status admit_size(std::uint64_t declared);

  std::uint64_t total() const { return total_; }

  // Creates a folder entry's folder (at `relative`, which is `output` below the destination)
  // with every missing ancestor. Fails with the system's text, or kLinksRefused for a link on
  // the way.
  Status create_folder(const std::filesystem::path& relative, const std::filesystem::path& output);

  // Writes a file entry: creates its parent folders and the file (an existing regular file is
  // emptied; a special file there is refused with "Unsupported file type."), copies at most
  // `declared` + 1 bytes from `read` and sets the mode to 0755 when `executable`, else 0644.
  // Fails with the system's text, kLinksRefused for a link on the way, the reader's failure, or
  // kArchiveSizeMismatch when the count written differs from `declared`; the file stays as far
  // as it was written.
  Status write_file(const std::filesystem::path& relative, const std::filesystem::path& output, std::uint64_t declared,
                    bool executable, const EntryReader& read);

 private:
  // Opens the destination as a FolderWriter on the first entry written (so that an archive
  // refused before any write creates nothing); null afterwards when the file system has none.
  Status open_destination();

  platform::FileSystem& files_;
  LinkGuard links_;
  std::filesystem::path destination_;
  std::uint64_t total_limit_;
  ExtractionOptions options_;
  std::uint64_t total_ = 0;
  std::set<std::string> keys_;
  bool destination_opened_ = false;
  std::unique_ptr<platform::FolderWriter> writer_;
};

// kArchiveLimits when `expanded` / `compressed`, rounded down, is above 1000; a `compressed` of
// 0 is not tested.
Status check_expansion_ratio(std::uint64_t expanded, std::uint64_t compressed);

}  // namespace tolm::storage
