// A gzip-compressed tar archive from outside, extracted from a file into a scratch folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "platform/linux/linux_file_system.h"
#include "storage/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path scratch = tolm::fuzz::fresh_scratch();
  tolm::fuzz::write_bytes(scratch / "archive.tar.gz", tolm::fuzz::as_text(data, size));
  tolm::platform::LinuxFileSystem files;
  (void)tolm::storage::extract_tar_gz_safely(files, tolm::storage::LinkGuard(scratch), scratch / "archive.tar.gz",
                                             scratch / "out", 1 << 20);
  return 0;
}
