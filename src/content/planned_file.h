// One file of a content plan, and a planned file whose verified download is ready to be placed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolm::content {

struct PlannedFile {
  std::string provider;      // "modrinth" or "curseforge"
  std::string project;       // the provider's project identifier
  std::string version;       // the provider's version or file identifier
  std::string version_name;  // its display name
  std::string title;         // the project's title
  std::optional<std::string> icon;
  std::string kind;  // "mod", "resourcepack", "shader" (a plan may carry others)
  std::string url;
  std::string file_name;
  std::string hash;
  std::string hash_algorithm;  // "sha512" or "sha1"
  uint64_t size = 0;
  bool dependency = false;  // added as a required dependency of the chosen project
};

// A planned file and where its verified download lies.
struct StagedFile {
  PlannedFile file;
  std::filesystem::path download;
};

}  // namespace tolm::content
