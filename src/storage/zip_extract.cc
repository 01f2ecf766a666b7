// extract_archive_safely: ZIP archives through libzip, which reads the central directory and
// checks each entry's CRC-32 when its end is read.
#include <zip.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/os_error.h"
#include "storage/archive.h"
#include "storage/archive_entries.h"
#include "storage/file_handles.h"
#include "storage/file_type.h"
#include "storage/path_safety.h"
#include "storage/zip_directory.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

constexpr zip_uint32_t kTypeMask = 0xF000;
constexpr zip_uint32_t kTypeLink = 0xA000;
constexpr zip_uint32_t kTypeFolder = 0x4000;
constexpr zip_uint32_t kTypeRegular = 0x8000;

// The failure for a libzip error: the system's for a failed system call, "Invalid checksum" for
// a CRC-32 mismatch, else libzip's own text. While an entry is read, an inconsistency can only be
// an entry that ended at another size than it declares.
Failure reader_failure(zip_error_t* error, bool reading = false) {
  if (zip_error_system_type(error) == ZIP_ET_SYS) return os_failure(zip_error_code_system(error));
  const int code = zip_error_code_zip(error);
  if (code == ZIP_ER_CRC) return fail("Invalid checksum");
  if (code == ZIP_ER_INCONS && reading) return fail(kArchiveSizeMismatch);
  return fail(zip_error_strerror(error));
}

Result<ZipArchive> open_archive(const fs::path& path) {
  TOLM_TRY(require_regular_file(path));
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Failure failure = zip_error_system_type(&error) == ZIP_ET_SYS
                          ? os_failure(zip_error_code_system(&error))
                          : fail("invalid Zip archive: " + std::string(zip_error_strerror(&error)));
    zip_error_fini(&error);
    return failure;
  }
  return ZipArchive(archive);
}

// The Unix mode of an entry made on a Unix system, or 0 for any other host.
zip_uint32_t unix_mode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t host = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &host, &attributes) != 0) return 0;
  return host == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
}

// The central directory as stored, each record checked against libzip's count and the others'
// data ranges.
Result<std::vector<ZipRecord>> read_checked_directory(const fs::path& path, zip_uint64_t count) {
  const StdioFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return last_os_failure();
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return os_failure(ec);
  std::FILE* stream = file.get();
  const ReadAt read = [stream](std::uint64_t offset, std::span<char> out) {
    return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(out.data(), 1, out.size(), stream) == out.size();
  };
  TOLM_ASSIGN_OR_RETURN(std::vector<ZipRecord> records, read_zip_directory(read, size));
  if (records.size() != count) return fail(kInconsistentZip);
  TOLM_TRY(refuse_overlapping_entries(records));
  return records;
}

Status extract_entry(zip_t* archive, zip_uint64_t index, const ZipRecord& record, ExtractionGuard& guard) {
  const ZipEntry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return reader_failure(zip_get_error(archive));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return reader_failure(zip_get_error(archive));
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
  if (raw_name == nullptr) return reader_failure(zip_get_error(archive));
  // libzip turns a NUL in a stored name into a space; the path rules refuse the name as stored.
  const std::string name = record.name.find('\0') != std::string::npos ? record.name : std::string(raw_name);
  if (guard.excluded(name)) return ok_status();

  fs::path relative;
  TOLM_ASSIGN_OR_RETURN(const fs::path output, guard.admit_name(name, relative));
  const zip_uint32_t mode = unix_mode(archive, index);
  const zip_uint32_t type = mode & kTypeMask;
  if (type == kTypeLink) return fail(kArchiveLink);
  if (type != 0 && type != kTypeRegular && type != kTypeFolder) return fail(kUnsupportedFileType);

  const std::uint64_t declared = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
  const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
  TOLM_TRY(guard.admit_size(declared));
  TOLM_TRY(check_expansion_ratio(declared, compressed));

  if (name.ends_with('/') || name.ends_with('\\')) return guard.create_folder(relative, output);
  zip_file_t* file = entry.get();
  return guard.write_file(relative, output, declared, (mode & 0111) != 0,
                          [file](char* buffer, std::size_t size) -> Result<std::size_t> {
                            const zip_int64_t count = zip_fread(file, buffer, size);
                            if (count < 0) return reader_failure(zip_file_get_error(file), true);
                            return static_cast<std::size_t>(count);
                          });
}

}  // namespace

Status extract_archive_safely(platform::FileSystem& files, const LinkGuard& links, const fs::path& archive_path,
                              const fs::path& destination, std::uint64_t total_limit,
                              const ExtractionOptions& options) {
  TOLM_TRY(refuse_links(links, destination));
  TOLM_ASSIGN_OR_RETURN(const auto archive, open_archive(archive_path));
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  TOLM_TRY(ExtractionGuard::check_entry_count(static_cast<std::uint64_t>(count)));
  TOLM_ASSIGN_OR_RETURN(const std::vector<ZipRecord> records,
                        read_checked_directory(archive_path, static_cast<zip_uint64_t>(count)));
  ExtractionGuard guard(files, links, destination, total_limit, options);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto at = static_cast<zip_uint64_t>(index);
    TOLM_TRY(extract_entry(archive.get(), at, records[at], guard));
  }
  return ok_status();
}

}  // namespace tolm::storage
