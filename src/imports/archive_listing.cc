// inspect_archive through libzip, which reads the central directory when the archive is opened;
// only the metadata entries are ever decompressed.
#include "imports/archive_listing.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "base/json_reader.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "storage/path_safety.h"
#include "storage/zip_file.h"

namespace tolm::imports {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 4> kMetadataNames = {"pack.mcmeta", "fabric.mod.json", "quilt.mod.json",
                                                            "modrinth.index.json"};
constexpr zip_uint32_t kTypeMask = 0xF000;
constexpr zip_uint32_t kTypeLink = 0xA000;

Failure reader_failure(zip_error_t* error) {
  if (zip_error_system_type(error) == ZIP_ET_SYS) return os_failure(zip_error_code_system(error));
  return fail(zip_error_strerror(error));
}

bool is_metadata_name(std::string_view name) {
  for (const std::string_view known : kMetadataNames) {
    if (name == known) return true;
  }
  return false;
}

bool is_unix_link(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t host = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &host, &attributes) != 0) return false;
  return host == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kTypeLink;
}

// A metadata entry's content parsed, reading one byte past the limit so that an archive that
// declares a small size for a large file is still caught. Deeper nesting than the program's JSON
// reader takes counts as invalid, as later walks over the value would recurse once per level.
Result<json> read_metadata(const storage::ZipEntry& entry) {
  std::string text;
  std::array<char, 16'384> buffer{};
  while (text.size() <= kMaxMetadataFile) {
    const std::size_t wanted = std::min<std::size_t>(buffer.size(), kMaxMetadataFile + 1 - text.size());
    const zip_int64_t count = zip_fread(entry.get(), buffer.data(), wanted);
    if (count < 0) return reader_failure(zip_file_get_error(entry.get()));
    if (count == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  if (text.size() > kMaxMetadataFile) return fail(kMetadataTooLarge);
  if (!is_valid_utf8(text)) return fail(kMetadataNotUtf8);
  std::optional<json> parsed = parse_json(text);
  if (!parsed) return fail(kMetadataInvalid);
  return std::move(*parsed);
}

class ListingBuilder {
 public:
  explicit ListingBuilder(zip_t* archive) : archive_(archive) {}

  Status add(zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      return reader_failure(zip_get_error(archive_));
    }
    // Opening every entry finds what no listing shows: an encrypted entry, or a compression
    // method the reader lacks, is refused here rather than when the import extracts it.
    const storage::ZipEntry entry(zip_fopen_index(archive_, index, 0));
    if (!entry) return reader_failure(zip_get_error(archive_));
    const std::string name = stat.name;
    TOLM_ASSIGN_OR_RETURN(const fs::path safe, storage::safe_relative_path(name));
    if (!seen_.insert(unicode_lower(safe.generic_string())).second) return fail(kDuplicatePaths);
    if (is_unix_link(archive_, index)) return fail(kSymbolicLinkEntry);

    const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const std::uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    if (size > std::numeric_limits<std::uint64_t>::max() - total_) return fail(kArchiveOverflow);
    total_ += size;
    if (size > kMaxInspectedEntry || total_ > kMaxInspectedArchive) return fail(kBeyondSafetyLimits);
    if (compressed != 0 && size / compressed > kMaxInspectedRatio) return fail(kBeyondSafetyLimits);

    std::string listed = name;
    for (char& c : listed) {
      if (c == '\\') c = '/';
    }
    listing_.entries.push_back(std::move(listed));
    if (is_metadata_name(name)) {
      if (size > kMaxMetadataFile) return fail(kMetadataTooLarge);
      TOLM_ASSIGN_OR_RETURN(listing_.meta[name], read_metadata(entry));
    }
    return ok_status();
  }

  ArchiveListing finish() {
    listing_.meta["expandedBytes"] = total_;
    return std::move(listing_);
  }

 private:
  zip_t* archive_;
  ArchiveListing listing_;
  std::uint64_t total_ = 0;
  std::set<std::string> seen_;
};

}  // namespace

Result<ArchiveListing> inspect_archive(const fs::path& path) {
  TOLM_ASSIGN_OR_RETURN(platform::ReadableFile file, platform::open_regular_file(path));
  if (file.size() > kMaxInspectedArchive) return fail(kArchiveTooLarge);
  const storage::ZipArchive archive = storage::open_zip_file(std::move(file));
  if (!archive) return fail(kNotAnArchive);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return fail(kNotAnArchive);
  if (static_cast<std::uint64_t>(count) > kMaxInspectedEntries) return fail(kTooManyEntries);
  ListingBuilder builder(archive.get());
  for (zip_int64_t index = 0; index < count; ++index) TOLM_TRY(builder.add(static_cast<zip_uint64_t>(index)));
  return builder.finish();
}

}  // namespace tolm::imports
