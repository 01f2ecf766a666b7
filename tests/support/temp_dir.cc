#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/uuid.h"

namespace tolm::testing {
namespace fs = std::filesystem;

TempDir::TempDir(TempPlace place) {
  std::error_code ec;
  const bool in_memory = place == TempPlace::kInMemory && fs::is_directory("/dev/shm", ec);
  path_ = (in_memory ? fs::path("/dev/shm") : fs::temp_directory_path()) / ("tolm-test-" + new_uuid_v4());
  fs::create_directories(path_);
  // The canonical form, so that comparisons with resolved paths hold.
  path_ = fs::canonical(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "could not write " << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "could not read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tolm::testing
