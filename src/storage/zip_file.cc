#include "storage/zip_file.h"

#include <zip.h>

#include <utility>

namespace tolm::storage {

ZipArchive open_zip_file(platform::ReadableFile file) {
  int code = 0;
  ZipArchive archive(zip_fdopen(file.descriptor(), 0, &code));
  // On success libzip closes the descriptor from now on; on failure it is still ours.
  if (archive) file.release();
  return archive;
}

std::optional<std::string> read_zip_file_entry(const std::filesystem::path& path, const char* name, std::uint64_t cap) {
  Result<platform::ReadableFile> file = platform::open_regular_file(path);
  if (!file.ok()) return std::nullopt;
  const ZipArchive archive = open_zip_file(std::move(file).value());
  if (!archive) return std::nullopt;
  const zip_int64_t index = zip_name_locate(archive.get(), name, 0);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > cap) return std::nullopt;
  const ZipEntry entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry) return std::nullopt;
  // One byte past the cap catches an entry larger than its header says.
  std::string bytes(cap + 1, '\0');
  std::size_t total = 0;
  while (total < bytes.size()) {
    const zip_int64_t n = zip_fread(entry.get(), bytes.data() + total, bytes.size() - total);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (total > cap) return std::nullopt;
  bytes.resize(total);
  return bytes;
}

}  // namespace tolm::storage
