#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "base/uuid.h"

namespace tolm::testing {
namespace fs = std::filesystem;

namespace {

// Removes `path` with everything in it, quietly. Tests may leave read-only folders behind; they
// are made writable first.
void remove_tree(const fs::path& path) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path, ec);
}

// The folders the system's temporary folder stands for while a test program's tests run: the
// one it found, and its own that TMPDIR then names (both empty before the tests start, and in
// helper programs that run no tests).
struct TemporaryFolders {
  fs::path found;
  fs::path own;
};
TemporaryFolders& temporary_folders() {
  static TemporaryFolders folders;
  return folders;
}

// Where a TempDir is made: the temporary folder TMPDIR names, but beside the program's own
// rather than in it, so that the paths of TempDirs, and of the sockets that tests and the
// desktop's libraries make below them, grow no longer.
fs::path folder_for_temp_dirs() {
  const TemporaryFolders& folders = temporary_folders();
  const fs::path named = fs::temp_directory_path();
  return !folders.own.empty() && named == folders.own ? folders.found : named;
}

// The temporary folder of a test program's code and of every process it starts: a folder of
// its own below the system's, which TMPDIR names while the tests run. Whatever is still in it
// when they end was left by a test (what a child that was ended made, a file the code under
// test forgot) and fails the program with its names; the folder is removed either way, so that
// a run leaves nothing behind.
class ProgramTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    // A death test's child, started afresh to run one statement, dies in it: it uses the folder
    // of the program that started it, which cleans up after it.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    if (const char* inherited = std::getenv("TMPDIR")) inherited_ = inherited;
    const fs::path found = fs::temp_directory_path();
    std::string name = (found / "tolm-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "could not make the program's temporary folder " << name;
      return;
    }
    folder_ = name;
    temporary_folders() = {.found = found, .own = folder_};
    ::setenv("TMPDIR", name.c_str(), 1);
  }

  void TearDown() override {
    if (folder_.empty()) return;
    temporary_folders() = {};
    if (inherited_) {
      ::setenv("TMPDIR", inherited_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::string left;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      left += " " + it->path().filename().string();
    }
    remove_tree(folder_);
    if (!left.empty()) ADD_FAILURE() << "The tests left these in their temporary folder:" << left;
  }

 private:
  std::optional<std::string> inherited_;
  fs::path folder_;
};

[[maybe_unused]] ::testing::Environment* const kProgramTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new ProgramTemporaryFolder);

}  // namespace

TempDir::TempDir(TempPlace place) {
  std::error_code ec;
  const bool in_memory = place == TempPlace::kInMemory && fs::is_directory("/dev/shm", ec);
  path_ = (in_memory ? fs::path("/dev/shm") : folder_for_temp_dirs()) / ("tolm-test-" + new_uuid_v4());
  fs::create_directories(path_);
  // The canonical form, so that comparisons with resolved paths hold.
  path_ = fs::canonical(path_);
}

TempDir::~TempDir() { remove_tree(path_); }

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
