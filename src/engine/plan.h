// The install plan of one game version and its files. The install stores the plan it carried
// out in the game folder as the install receipt install.json (fields written in declared order);
// the launch and the installation checks read the game's files from that receipt alone.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tolm::engine {

// One file of a plan.
struct Artifact {
  std::string url;      // https address to download from
  std::string path;     // relative to the data directory (under cache/)
  std::string hash;     // expected digest, hexadecimal in either letter case
  std::string kind;     // "sha1" or "sha256"
  uint64_t size = 0;    // expected length; 0 when unknown
  bool native = false;  // an archive of native libraries, extracted into the game's natives

  bool operator==(const Artifact&) const = default;
};

struct Plan {
  nlohmann::json version;  // the resolved version document, kept whole
  std::vector<Artifact> artifacts;
  std::vector<std::string> classpath;  // jar paths relative to the data directory, launch order
  uint64_t java = 0;                   // the Java major version the game needs
  nlohmann::json runtime;              // the managed runtime's package record, kept whole
  uint64_t bytes = 0;                  // download size at planning time
  uint64_t disk = 0;                   // working space the install needs

  bool operator==(const Plan&) const = default;
};

}  // namespace tolm::engine
