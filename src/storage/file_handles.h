// Owning handles of stdio files and of libzip's archives and entries, for the readers of files
// and ZIP archives: each closes its object when it goes out of scope. An archive is discarded, never
// written back, since every reader opens it read-only.
#pragma once

#include <zip.h>

#include <cstdio>
#include <memory>

namespace tolm::storage {

struct ZipArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct StdioFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipEntryCloser>;
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

}  // namespace tolm::storage
