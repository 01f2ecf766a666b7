#include "support/tar_writer.h"

#include <algorithm>
#include <cstring>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::testing {
namespace {

void put_octal(char* field, std::size_t width, std::uint64_t value) {
  // width - 1 octal digits and a NUL, as ustar writes numbers.
  for (std::size_t i = width - 1; i-- > 0; value >>= 3) field[i] = static_cast<char>('0' + (value & 7));
  field[width - 1] = '\0';
}

char type_flag(TarKind kind) {
  switch (kind) {
    case TarKind::folder:
      return '5';
    case TarKind::symlink:
      return '2';
    case TarKind::hardlink:
      return '1';
    case TarKind::fifo:
      return '6';
    case TarKind::char_device:
      return '3';
    case TarKind::file:
      break;
  }
  return '0';
}

std::string ustar_header(const TarEntry& entry) {
  std::string header(512, '\0');
  char* h = header.data();
  std::memcpy(h, entry.name.data(), std::min<std::size_t>(entry.name.size(), 100));
  put_octal(h + 100, 8, entry.mode);
  put_octal(h + 108, 8, 1000);
  put_octal(h + 116, 8, 1000);
  put_octal(h + 124, 12, entry.declared_size.value_or(entry.data.size()));
  put_octal(h + 136, 12, 0);
  h[156] = type_flag(entry.kind);
  std::memcpy(h + 157, entry.link.data(), std::min<std::size_t>(entry.link.size(), 100));
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  put_octal(h + 148, 7, sum);
  return header;
}

}  // namespace

std::string tar_gz_archive(const std::vector<TarEntry>& entries) {
  std::string tar;
  for (const TarEntry& entry : entries) {
    tar += ustar_header(entry);
    tar += entry.data;
    tar.append((512 - entry.data.size() % 512) % 512, '\0');
  }
  tar.append(1024, '\0');
  return gzip_bytes(tar);
}

void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries) {
  write_file(path, tar_gz_archive(entries));
}

}  // namespace tolm::testing
