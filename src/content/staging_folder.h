// The private download folder of one content install or update, <data>/cache/content/<new id>.
// Cache cleaning never looks into cache/content, so the call that made the folder removes it on
// every way out, a thrown fault included; the folder itself comes into being with the first
// download into it. One call's own; not shared between threads.
#pragma once

#include <filesystem>

#include "model/core.h"

namespace tolm::content {

class StagingFolder {
 public:
  // A new folder name under the data directory's cache/content; nothing is created.
  explicit StagingFolder(model::Core& core);
  ~StagingFolder() { remove(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Removes the folder with everything in it now; a failure is ignored.
  void remove();

 private:
  platform::FileSystem& files_;
  std::filesystem::path path_;
};

}  // namespace tolm::content
