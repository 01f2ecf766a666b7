// What the maintenance tests compare folders by: every regular file below a root with its bytes,
// and a shell that lets a test act when an operation record is emitted (the moment a long
// operation reports a finished file).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace tolm::testing {

// Relative path (generic form) -> content, for every regular file below `root`; links are
// neither followed nor listed.
inline std::map<std::string, std::string> tree_contents(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().lexically_relative(root).generic_string()] = read_file(entry.path());
    }
  }
  return files;
}

inline uint64_t tree_bytes(const std::filesystem::path& root) {
  uint64_t total = 0;
  for (const auto& [path, content] : tree_contents(root)) total += content.size();
  return total;
}

// Records like RecordingShell and then calls `on_operation` with each "operation" payload.
class HookedShell : public RecordingShell {
 public:
  std::function<void(const nlohmann::ordered_json&)> on_operation;

  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    RecordingShell::emit(event, payload);
    if (event == "operation" && on_operation) on_operation(payload);
  }
};

}  // namespace tolm::testing
