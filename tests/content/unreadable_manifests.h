// What the tests of content changes share about a game's content on disk: the manifests that are
// there but cannot be read (each with the reason the change answers), and a snapshot of the
// content folders and the manifest to show that a failed change left them byte for byte as they
// were.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/content_manifest.h"
#include "model/whole_file.h"
#include "support/digests.h"
#include "support/temp_dir.h"

namespace tolm::content {

struct UnreadableManifest {
  const char* label;
  std::function<void(const std::filesystem::path& manifest)> make;
  const char* reason;  // after "tolm-content.json can't be read: "
};

inline std::vector<UnreadableManifest> unreadable_manifests() {
  namespace fs = std::filesystem;
  return {
      {"a FIFO", [](const fs::path& manifest) { ::mkfifo(manifest.c_str(), 0644); }, "Unsupported file type."},
      {"a folder", [](const fs::path& manifest) { fs::create_directories(manifest / "x"); },
       "Is a directory (os error 21)"},
      {"past the size cap",
       [](const fs::path& manifest) {
         std::ofstream(manifest) << R"({"items": {}})";
         fs::resize_file(manifest, model::kWholeFileCap + 1);
       },
       "File exceeds size limit."},
      {"nested too deep",
       [](const fs::path& manifest) {
         testing::write_file(manifest, R"({"items": {"mods/a.jar": )" + std::string(600, '[') + std::string(600, ']') +
                                           "}, \"schema\": 1}");
       },
       "JSON nested deeper than 512 levels"},
      // Reading this process's own memory from its start fails as a failing disk does.
      {"a read error", [](const fs::path& manifest) { fs::create_symlink("/proc/self/mem", manifest); },
       "Input/output error (os error 5)"},
  };
}

// Every entry of mods, resourcepacks and shaderpacks and the manifest itself, by path relative
// to the game folder: a regular file by the SHA-1 of its bytes (above 1 MiB by its size and time),
// a link by its target, anything else by its type.
inline std::map<std::string, std::string> content_snapshot(const std::filesystem::path& game) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> snapshot;
  const auto describe = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::string& entry = snapshot[fs::relative(path, game).generic_string()];
    if (fs::is_symlink(status)) {
      entry = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status) && fs::file_size(path) > (1u << 20)) {
      // The manifest past the size cap: read whole twice per case, it would cost more than the test.
      entry = "file of " + std::to_string(fs::file_size(path)) + " bytes written at " +
              std::to_string(fs::last_write_time(path).time_since_epoch().count());
    } else if (fs::is_regular_file(status)) {
      entry = "file " + testing::sha1_hex(testing::read_file(path));
    } else {
      entry = "type " + std::to_string(static_cast<int>(status.type()));
    }
  };
  for (const char* folder : {"mods", "resourcepacks", "shaderpacks"}) {
    if (!fs::is_directory(game / folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game / folder)) describe(entry.path());
  }
  if (fs::exists(fs::symlink_status(game / kManifestFile))) describe(game / kManifestFile);
  return snapshot;
}

}  // namespace tolm::content
