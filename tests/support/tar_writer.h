// Hand-made gzip-compressed ustar archives for extraction tests: they can hold links, special
// files and headers whose size lies about the data that follows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolm::testing {

enum class TarKind { file, folder, symlink, hardlink, fifo, char_device };

struct TarEntry {
  std::string name{};
  TarKind kind = TarKind::file;
  std::string data{};  // a file's content
  std::string link{};  // a symbolic or hard link's target
  unsigned mode = 0644;
  std::optional<std::uint64_t> declared_size{};  // in place of data.size(); the data stays as given
};

// A gzip-compressed ustar archive of the entries, ending with the two zero blocks.
std::string tar_gz_archive(const std::vector<TarEntry>& entries);
void write_tar_gz(const std::filesystem::path& path, const std::vector<TarEntry>& entries);

}  // namespace tolm::testing
