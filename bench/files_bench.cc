// The command that files.bench.sh times against the public tools: each run does one whole job
// of the storage module, so it compares with a whole tool process on the same input.
//   tolm-files-bench hash FILE ALGORITHM    prints the digest
//   tolm-files-bench copy SOURCE TARGET     copy_tree_verified
//   tolm-files-bench extract ZIP TARGET     extract_archive_safely with no total limit
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>

#include "platform/linux/linux_file_system.h"
#include "storage/storage.h"

namespace {

int report(const tolm::Status& status) {
  if (status.ok()) return 0;
  std::cerr << status.error() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolm-files-bench hash FILE ALGORITHM | copy SOURCE TARGET | extract ZIP TARGET\n";
    return 2;
  }
  const std::string job = argv[1];
  if (job == "hash") {
    const tolm::Result<std::string> digest = tolm::storage::hash_file(argv[2], argv[3]);
    if (!digest.ok()) return report(digest.failure());
    std::cout << *digest << "\n";
    return 0;
  }
  // Links are looked for from the target down, as from the data directory in the program.
  const tolm::storage::LinkGuard links(argv[3]);
  tolm::platform::LinuxFileSystem files;
  if (job == "copy") return report(tolm::storage::copy_tree_verified(files, links, argv[2], argv[3]));
  if (job == "extract") {
    return report(tolm::storage::extract_archive_safely(files, links, argv[2], argv[3],
                                                        std::numeric_limits<std::uint64_t>::max()));
  }
  std::cerr << "unknown job " << job << "\n";
  return 2;
}
