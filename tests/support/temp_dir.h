// Temporary folders for tests: each is made fresh under the system's temporary folder and
// removed with everything in it when the object goes away. While a test program's tests run,
// TMPDIR names a folder of the program's own, for what the code under test and the processes
// the tests start put in the temporary folder; it must be empty when they end: a test that
// leaves anything there fails the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/path_safety.h"

namespace tolm::testing {

// Where kInMemory folders go: /dev/shm when the system has it, else the temporary folder.
enum class TempPlace { kDisk, kInMemory };

class TempDir {
 public:
  // kInMemory: for tests that make many files and flushes where the disk does not matter (fault
  // and kill sweeps); flushes on a memory file system cost nothing.
  explicit TempDir(TempPlace place = TempPlace::kDisk);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view part) const { return path_ / part; }

 private:
  std::filesystem::path path_;
};

// A temporary data directory, with the link guard that a Core on it holds.
class TempDataDir {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view part) const { return dir_ / part; }
  storage::LinkGuard links() const { return storage::LinkGuard(dir_.path()); }

 private:
  TempDir dir_;
};

// Writes a file (creating its folders) with the given bytes.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file; fails the test when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace tolm::testing
