// extract_tar_gz_safely: gzip-compressed tar archives through libarchive. A tar file has no
// central directory, so every rule is applied to each header as it is read.
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "storage/archive.h"
#include "storage/archive_entries.h"
#include "storage/file_handles.h"
#include "storage/file_type.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

// Unpacks the archive in a single pass: run reads a header, extract puts the entry through
// ExtractionGuard, and a regular file's bytes stream from libarchive to the disk. The guard and
// the map of written files last for the whole run, so the total size and the expansion ratio are
// judged over the entries together. No symbolic link is created: its target is worked out as text
// and, after the last header, the file it names is copied to the link's place. The first failure
// ends the run.
struct ReaderFree {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// What a later link needs to copy this file: where it was written, the size its header declared
// and whether it may be executed.
struct WrittenFile {
  fs::path output;
  std::uint64_t size = 0;
  bool executable = false;
};

// A symbolic link that stays inside the tree, written once every entry has been read, since its
// target may come after it.
struct PendingLink {
  fs::path output;
  fs::path relative;   // `output` below the destination
  std::string target;  // the target's relative path, '/'-separated
};

Failure reader_failure(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return fail(text != nullptr ? text : "Unreadable tar archive");
}

// The raw name is the fallback when libarchive cannot give the name as UTF-8. A missing name
// becomes an empty one, so the caller never builds a string from null.
const char* entry_name(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  return name != nullptr ? name : "";
}

// The relative path a link's target names, resolved from the link's own folder, or nothing when
// it is absolute or climbs above the tree.
std::optional<std::string> resolve_inside(const fs::path& link, std::string_view target) {
  if (target.empty() || target.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : link.parent_path()) parts.push_back(part.string());
  size_t start = 0;
  // Works on text alone and never asks the disk. For the link bin/tool, parts starts as [bin]: the
  // target ../lib/x pops bin and gives lib/x, while ../../x finds nothing left to pop and is
  // refused. A target that ends in '/' yields one last empty piece, which is passed over.
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string_view::npos) end = target.size();
    const std::string_view piece = target.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.emplace_back(piece);
    }
  }
  // The target is the top of the tree itself, which is no file to copy.
  if (parts.empty()) return std::nullopt;
  std::string joined = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) joined += "/" + parts[i];
  return joined;
}

// A short count without a stream error is the end of the file and is passed on as it is, down to
// 0. The reader only borrows `file`, which must stay open while it is in use.
EntryReader file_reader(std::FILE* file) {
  return [file](char* buffer, std::size_t size) -> Result<std::size_t> {
    const std::size_t count = std::fread(buffer, 1, size, file);
    if (count < size && std::ferror(file)) return last_os_failure();
    return count;
  };
}

class TarExtraction {
 public:
  TarExtraction(struct archive* reader, platform::FileSystem& files, const LinkGuard& links,
                const fs::path& destination, std::uint64_t total_limit, const ExtractionOptions& options,
                std::uint64_t archive_size)
      : reader_(reader), guard_(files, links, destination, total_limit, options), archive_size_(archive_size) {}

  Status run() {
    std::uint64_t count = 0;
    for (;;) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(reader_, &entry);
      if (status == ARCHIVE_EOF) break;
      // Warnings lie at or above ARCHIVE_WARN and let the entry through; only worse results end
      // the run.
      if (status < ARCHIVE_WARN) return reader_failure(reader_);
      // Counted before extract looks at the name, so excluded entries use up the limit too.
      TOLM_TRY(ExtractionGuard::check_entry_count(++count));
      TOLM_TRY(extract(entry));
    }
    // Only regular file entries enter files_, and these copies do not, so a link to a folder, to
    // an excluded entry or to another link fails here.
    for (const PendingLink& link : links_) TOLM_TRY(copy_link_target(link));
    return ok_status();
  }

 private:
  Status extract(archive_entry* entry) {
    const std::string name = entry_name(entry);
    if (guard_.excluded(name)) return ok_status();
    fs::path relative;
    TOLM_ASSIGN_OR_RETURN(const fs::path output, guard_.admit_name(name, relative));
    const mode_t type = archive_entry_filetype(entry);
    // Asked before the type, since a hard link's header can also report a regular file.
    if (archive_entry_hardlink(entry) != nullptr) return fail(kArchiveLink);
    if (type == AE_IFLNK) return admit_link(entry, output, relative);
    if (type != AE_IFREG && type != AE_IFDIR) return fail(kUnsupportedFileType);

    const la_int64_t size = archive_entry_size(entry);
    const std::uint64_t declared = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    TOLM_TRY(guard_.admit_size(declared));
    // Judged on the declared size, before any of this entry's bytes are written.
    TOLM_TRY(check_expansion_ratio(guard_.total(), archive_size_));
    if (type == AE_IFDIR) return guard_.create_folder(relative, output);

    // One execute bit for owner, group or others is enough: 0744 & 0111 leaves 0100, while 0644
    // leaves 0.
    const bool executable = (archive_entry_perm(entry) & 0111) != 0;
    struct archive* reader = reader_;
    // archive_read_data serves the entry whose header was read last, so the data must be taken
    // before run asks for the next header.
    TOLM_TRY(guard_.write_file(relative, output, declared, executable,
                               [reader](char* buffer, std::size_t want) -> Result<std::size_t> {
                                 const la_ssize_t count = archive_read_data(reader, buffer, want);
                                 if (count < 0) return reader_failure(reader);
                                 return static_cast<std::size_t>(count);
                               }));
    // Recorded only once the file is written, under a '/'-separated key, the form resolve_inside
    // gives to link targets.
    files_[relative.generic_string()] = WrittenFile{output, declared, executable};
    return ok_status();
  }

  Status admit_link(archive_entry* entry, const fs::path& output, const fs::path& relative) {
    const char* target = archive_entry_symlink_utf8(entry);
    if (target == nullptr) target = archive_entry_symlink(entry);
    // A link without a target is passed on as an empty one, which resolve_inside refuses.
    std::optional<std::string> inside = resolve_inside(relative, target != nullptr ? target : "");
    if (!inside) return fail(kArchiveLink);
    links_.push_back(PendingLink{output, relative, std::move(*inside)});
    return ok_status();
  }

  Status copy_link_target(const PendingLink& link) {
    const auto found = files_.find(link.target);
    if (found == files_.end()) return fail(kArchiveLink);
    const WrittenFile& source = found->second;
    // A copy is as much output as the entry it copies: 300 links to one file in a 3 KB archive
    // would otherwise write 300 times the file within the ratio.
    TOLM_TRY(guard_.admit_size(source.size));
    TOLM_TRY(check_expansion_ratio(guard_.total(), archive_size_));
    // Read back from the extracted file, because the archive has already been read to its end.
    const StdioFile file(std::fopen(source.output.c_str(), "rb"));
    if (!file) return last_os_failure();
    return guard_.write_file(link.relative, link.output, source.size, source.executable, file_reader(file.get()));
  }

  struct archive* reader_;
  ExtractionGuard guard_;
  std::uint64_t archive_size_;
  std::map<std::string, WrittenFile> files_;
  std::vector<PendingLink> links_;
};

}  // namespace

Status extract_tar_gz_safely(platform::FileSystem& files, const LinkGuard& links, const fs::path& archive_path,
                             const fs::path& destination, std::uint64_t total_limit, const ExtractionOptions& options) {
  TOLM_TRY(refuse_links(links, destination));
  // Checked before the file is opened, as opening a FIFO would wait for a writer.
  TOLM_TRY(require_regular_file(archive_path));
  std::error_code ec;
  // The compressed size, against which the expansion ratio is measured.
  const std::uintmax_t archive_size = fs::file_size(archive_path, ec);
  if (ec) return os_failure(ec);
  const StdioFile file(std::fopen(archive_path.c_str(), "rb"));
  if (!file) return last_os_failure();

  // Declared after `file`, so that it is destroyed first: the reader goes while the stream it
  // reads from is still open.
  const std::unique_ptr<struct archive, ReaderFree> reader(archive_read_new());
  if (!reader) return os_failure(ENOMEM);
  // Only gzip and tar are enabled, so libarchive does not recognise other compressions or archive
  // formats.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_FILE(reader.get(), file.get()) != ARCHIVE_OK) return reader_failure(reader.get());
  return TarExtraction(reader.get(), files, links, destination, total_limit, options, archive_size).run();
}

}  // namespace tolm::storage
