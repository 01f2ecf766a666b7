// A ZIP archive from outside: its central directory read from memory, then the whole extraction
// from a file into a scratch folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_input.h"
#include "platform/linux/linux_file_system.h"
#include "storage/archive.h"
#include "storage/zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = tolm::fuzz::as_text(data, size);
  const tolm::storage::ReadAt read = [bytes](std::uint64_t offset, std::span<char> out) {
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return true;
  };
  const auto records = tolm::storage::read_zip_directory(read, bytes.size());
  if (records.ok()) (void)tolm::storage::refuse_overlapping_entries(*records);

  const std::filesystem::path scratch = tolm::fuzz::fresh_scratch();
  tolm::fuzz::write_bytes(scratch / "archive.zip", bytes);
  tolm::platform::LinuxFileSystem files;
  (void)tolm::storage::extract_archive_safely(files, tolm::storage::LinkGuard(scratch), scratch / "archive.zip",
                                              scratch / "out", 1 << 20);
  return 0;
}
