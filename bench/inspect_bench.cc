// inspect_archive of one archive, for inspect.bench.sh: tolm-inspect-bench ARCHIVE prints the
// number of entries listed, or the refusal (exit 1).
#include <cstdio>

#include "imports/archive_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm-inspect-bench ARCHIVE\n");
    return 2;
  }
  const tolm::Result<tolm::imports::ArchiveListing> listing = tolm::imports::inspect_archive(argv[1]);
  if (!listing.ok()) {
    std::fprintf(stderr, "%s\n", listing.error().c_str());
    return 1;
  }
  std::printf("%zu entries\n", listing->entries.size());
  return 0;
}
