// Builders of the game's public metadata for tests: libraries and version documents in the shape
// the official and loader metadata services publish, each with the files it names (jars, asset
// index and objects, logging configuration) made up in memory with their real digests. Nothing
// here is served; a GameUniverse serves what these build. Add a member or a file kind here when
// a later test needs one, so every test shares one shape.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tolm::testing {

inline constexpr const char* kLibrariesBase = "https://libraries.minecraft.net/";
inline constexpr const char* kFabricMavenBase = "https://maven.fabricmc.net/";
inline constexpr const char* kQuiltMavenBase = "https://maven.quiltmc.org/repository/release/";
inline constexpr const char* kAssetObjectsBase = "https://resources.download.minecraft.net/";

// A file that a document names, by its https address.
struct ServedFile {
  std::string url;
  std::string bytes;
};

// {"sha1", "size", "url"} of `bytes` at `url`, as metadata describes a download.
nlohmann::json download_entry(const std::string& url, std::string_view bytes);

// "group/as/path/artifact/version/artifact-version[-classifier].jar" of a maven coordinate
// "group:artifact:version[:classifier]".
std::string maven_path(std::string_view coordinate);

// {"action": action, "os": {"name": os}}; with `arch`, "os" also holds it.
nlohmann::json os_rule(std::string_view action, std::string_view os, std::string_view arch = "");
// {"action": "allow", "features": {feature: true}}.
nlohmann::json feature_rule(std::string_view feature);

class Library {
 public:
  explicit Library(std::string coordinate);

  // "downloads"."artifact": the jar at the official libraries host.
  Library& jar(std::string bytes);
  // "natives".`os` = `classifier` (which may hold "${arch}") and its jar under
  // "downloads"."classifiers", named with "${arch}" read as "64".
  Library& natives(const std::string& os, const std::string& classifier, std::string bytes);
  Library& rules(nlohmann::json rules);
  // The loader-profile form: "url" `base` and no "downloads"; the jar and its ".sha1" file are
  // served from that repository.
  Library& maven(const std::string& base, std::string bytes);
  // The loader-profile form with the jar served beside `checksum_file` (its address is the
  // jar's followed by `suffix`, such as ".sha256") in place of the ".sha1" file.
  Library& maven_beside(const std::string& base, std::string bytes, const std::string& suffix,
                        std::string checksum_file);
  Library& set(const std::string& key, nlohmann::json value);

  const nlohmann::json& value() const { return value_; }
  const std::vector<ServedFile>& files() const { return files_; }

 private:
  nlohmann::json value_;
  std::vector<ServedFile> files_;
};

class VersionDocument {
 public:
  // A document with "id", "type", "releaseTime" and "time".
  VersionDocument(std::string id, std::string type, std::string release_time);

  VersionDocument& inherits_from(const std::string& parent);
  VersionDocument& main_class(const std::string& main_class);
  VersionDocument& java(unsigned major);
  VersionDocument& library(const Library& library);
  VersionDocument& jvm_argument(nlohmann::json argument);
  VersionDocument& game_argument(nlohmann::json argument);
  // "downloads"."client": the client jar at the official data host.
  VersionDocument& client(std::string jar_bytes);
  // "assetIndex" `index_id` and the index with one object for each name and bytes.
  VersionDocument& asset_index(const std::string& index_id, const std::map<std::string, std::string>& objects);
  // The same with `index_members` (such as {"virtual": true}) beside "objects" in the index.
  VersionDocument& asset_index(const std::string& index_id, const std::map<std::string, std::string>& objects,
                               const nlohmann::json& index_members);
  // "logging"."client" with the configuration file `file_id`.
  VersionDocument& logging(const std::string& file_id, std::string config_bytes);
  VersionDocument& set(const std::string& key, nlohmann::json value);

  const std::string& id() const { return id_; }
  const nlohmann::json& value() const { return value_; }
  // The document as served, and the files it names.
  std::string text() const { return value_.dump(); }
  const std::vector<ServedFile>& files() const { return files_; }

 private:
  std::string id_;
  nlohmann::json value_;
  std::vector<ServedFile> files_;
};

// A modern official release or snapshot in full: libraries for every system (plain, Linux-,
// Windows- and macOS-only, old-style natives for all three), rule-gated and feature-gated
// arguments, Java 17, an asset index of two objects, a log4j configuration and the client jar.
VersionDocument modern_version(const std::string& id, const std::string& type, const std::string& release_time);

// A release that installs for real on Linux: a client jar, two library jars and an old-style
// Linux natives jar (holding liblwjgl.so and META-INF/MANIFEST.MF) that are all ZIP archives,
// `asset_objects` distinct small asset objects, a logging file and Java 17.
VersionDocument installable_version(const std::string& id, size_t asset_objects = 300);
inline constexpr const char* kInstallableNative = "liblwjgl.so";

// An early release: "minecraftArguments", no "javaVersion", old-style natives.
VersionDocument legacy_version(const std::string& id, const std::string& release_time);

// A loader profile over `game_version` (the form Fabric and Quilt publish): "inheritsFrom",
// a main class, one jvm argument and `libraries` in the loader-profile form.
VersionDocument loader_profile(const std::string& id, const std::string& game_version, const std::string& main_class,
                               const std::vector<Library>& libraries);

}  // namespace tolm::testing
