// A file system of its own for tests that fill a disk: a tmpfs of a few hundred kilobytes mounted
// on a fresh temporary folder, another file system than the temporary folders of TempDir, so a
// copy from one of those onto it crosses file systems. Mounting needs the right to mount (root
// in the test container); where the system refuses, mounted() is false and refusal() says why,
// for the test to skip with. Unmounted and removed when the object goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace tolm::testing {

class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why nothing was mounted: "cannot mount a small file system here: <system's text>".
  const std::string& refusal() const { return refusal_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view part) const { return dir_ / part; }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace tolm::testing
