// hash_import_folder of one game folder, for import_folder.bench.sh: tolm-import-folder-bench
// FOLDER prints the fingerprint, the bytes and the files hashed, or the refusal (exit 1).
#include <cinttypes>
#include <cstdio>

#include "imports/import_review.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm-import-folder-bench FOLDER\n");
    return 2;
  }
  const tolm::Result<tolm::imports::FolderFingerprint> hashed = tolm::imports::hash_import_folder(argv[1]);
  if (!hashed.ok()) {
    std::fprintf(stderr, "%s\n", hashed.error().c_str());
    return 1;
  }
  std::printf("%s %" PRIu64 " bytes %" PRIu64 " files\n", hashed->fingerprint.c_str(), hashed->bytes, hashed->files);
  return 0;
}
