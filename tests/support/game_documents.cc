/*
 * Builds JSON documents that describe game versions, together with the files those documents point
 * to. Library and VersionDocument are fluent builders: their calls fill a JSON value, and those
 * that take file contents also append a pair of URL and bytes to a file list. Hashes and sizes in
 * the download entries are computed from the same bytes that go into that list, so document and
 * files agree. A finished Library is handed to a VersionDocument, which takes over its JSON and
 * its files. The functions at the end chain these calls into ready-made documents of different
 * shapes.
 */
#include "support/game_documents.h"

#include <stdexcept>
#include <utility>

#include "support/digests.h"
#include "support/zip_writer.h"

namespace tolm::testing {
namespace {
using nlohmann::json;

// Both bases end in a slash because the callers append the hash, a slash and the file name
// directly.
constexpr const char* kDataObjects = "https://piston-data.mojang.com/v1/objects/";
constexpr const char* kMetaPackages = "https://piston-meta.mojang.com/v1/packages/";

// Empty parts are kept, so the result has one part more than there are separators: "a::b" gives
// "a", "" and "b", and an empty text gives one empty part. maven_path relies on this when it
// counts the parts.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// Replaces the first "${arch}" (7 characters) alone, so "natives-windows-${arch}" becomes
// "natives-windows-64"; a classifier without it comes back unchanged.
std::string with_arch(std::string classifier) {
  const size_t at = classifier.find("${arch}");
  if (at != std::string::npos) classifier.replace(at, 7, "64");
  return classifier;
}

// The download entry of a library jar at the official host, with its "path".
json library_download(const std::string& path, std::string_view bytes) {
  json entry = download_entry(kLibrariesBase + path, bytes);
  entry["path"] = path;
  return entry;
}

}  // namespace

// Hash and size describe `bytes` alone; the caller must list the same bytes under `url` for the
// entry to hold.
json download_entry(const std::string& url, std::string_view bytes) {
  return json{{"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", url}};
}

// Dots turn into slashes in the group only, and a fourth part goes to the end of the file name:
// "org.lwjgl:lwjgl:3.3.1:natives-linux" gives
// "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar".
std::string maven_path(std::string_view coordinate) {
  const std::vector<std::string> parts = split(coordinate, ':');
  // The number of parts is all that is checked; an empty part passes and ends up in the path.
  if (parts.size() != 3 && parts.size() != 4)
    throw std::invalid_argument("maven coordinate: " + std::string(coordinate));
  std::string group = parts[0];
  for (char& c : group) c = c == '.' ? '/' : c;
  return group + "/" + parts[1] + "/" + parts[2] + "/" + parts[1] + "-" + parts[2] +
         (parts.size() == 4 ? "-" + parts[3] : "") + ".jar";
}

json os_rule(std::string_view action, std::string_view os, std::string_view arch) {
  json rule{{"action", action}, {"os", {{"name", os}}}};
  // With an empty `arch` the member is left out altogether, so the rule speaks of the system's
  // name alone.
  if (!arch.empty()) rule["os"]["arch"] = arch;
  return rule;
}

json feature_rule(std::string_view feature) { return json{{"action", "allow"}, {"features", {{feature, true}}}}; }

// The name is read back from the JSON whenever a method needs a path, so changing it through set
// affects only the paths worked out afterwards.
Library::Library(std::string coordinate) : value_{{"name", std::move(coordinate)}} {}

Library& Library::jar(std::string bytes) {
  const std::string path = maven_path(value_["name"].get<std::string>());
  // The entry has to be made before the next statement moves `bytes` away, or it would describe a
  // moved-from string.
  value_["downloads"]["artifact"] = library_download(path, bytes);
  files_.push_back({kLibrariesBase + path, std::move(bytes)});
  return *this;
}

// The "natives" member keeps the classifier as written, while the key under "classifiers" and the
// path use the expanded one. A reader must therefore expand "natives-windows-${arch}" to
// "natives-windows-64" to find the download. The library's own name must have three parts, since
// the classifier is added as the fourth and maven_path throws on a fifth.
Library& Library::natives(const std::string& os, const std::string& classifier, std::string bytes) {
  const std::string name = with_arch(classifier);
  const std::string path = maven_path(value_["name"].get<std::string>() + ":" + name);
  value_["natives"][os] = classifier;
  value_["downloads"]["classifiers"][name] = library_download(path, bytes);
  files_.push_back({kLibrariesBase + path, std::move(bytes)});
  return *this;
}

Library& Library::rules(json rules) {
  value_["rules"] = std::move(rules);
  return *this;
}

// Describes a library by a repository base instead of a "downloads" entry: the JSON holds no hash,
// which is served as a file of its own beside the jar. `base` must end in a slash, as the path is
// appended as it stands.
Library& Library::maven(const std::string& base, std::string bytes) {
  const std::string url = base + maven_path(value_["name"].get<std::string>());
  value_["url"] = base;
  // Hashed first, because the next line moves `bytes`.
  files_.push_back({url + ".sha1", sha1_hex(bytes)});
  files_.push_back({url, std::move(bytes)});
  return *this;
}

// Like maven, but the checksum file's ending and content come from the caller and are not compared
// with `bytes`, so a checksum that does not match the jar can be served too.
Library& Library::maven_beside(const std::string& base, std::string bytes, const std::string& suffix,
                               std::string checksum_file) {
  const std::string url = base + maven_path(value_["name"].get<std::string>());
  value_["url"] = base;
  files_.push_back({url + suffix, std::move(checksum_file)});
  files_.push_back({url, std::move(bytes)});
  return *this;
}

// Replaces the whole member. Files listed by earlier calls stay listed, even if their entry is
// overwritten here.
Library& Library::set(const std::string& key, json value) {
  value_[key] = std::move(value);
  return *this;
}

// The JSON takes the id from `id_` because the parameter has been moved from by then; this needs
// `id_` to be declared before `value_` in the class.
VersionDocument::VersionDocument(std::string id, std::string type, std::string release_time)
    : id_(std::move(id)),
      value_{{"id", id_}, {"type", std::move(type)}, {"releaseTime", release_time}, {"time", release_time}} {}

VersionDocument& VersionDocument::inherits_from(const std::string& parent) { return set("inheritsFrom", parent); }
VersionDocument& VersionDocument::main_class(const std::string& main_class) { return set("mainClass", main_class); }

VersionDocument& VersionDocument::java(unsigned major) {
  return set("javaVersion", {{"component", "java-runtime-" + std::to_string(major)}, {"majorVersion", major}});
}

// Copies the library's JSON and files as they are now, so later calls on `library` do not reach
// this document. The first push_back turns the missing "libraries" member into an array.
VersionDocument& VersionDocument::library(const Library& library) {
  value_["libraries"].push_back(library.value());
  files_.insert(files_.end(), library.files().begin(), library.files().end());
  return *this;
}

// The argument may be a plain string or an object with "rules" and "value". Missing members are
// created on the way, and the order of the calls is the order of the arguments.
VersionDocument& VersionDocument::jvm_argument(json argument) {
  value_["arguments"]["jvm"].push_back(std::move(argument));
  return *this;
}

VersionDocument& VersionDocument::game_argument(json argument) {
  value_["arguments"]["game"].push_back(std::move(argument));
  return *this;
}

VersionDocument& VersionDocument::client(std::string jar_bytes) {
  // The URL contains the hash of the jar, so different jar bytes get different URLs.
  const std::string url = kDataObjects + sha1_hex(jar_bytes) + "/client.jar";
  value_["downloads"]["client"] = download_entry(url, jar_bytes);
  files_.push_back({url, std::move(jar_bytes)});
  return *this;
}

VersionDocument& VersionDocument::asset_index(const std::string& index_id,
                                              const std::map<std::string, std::string>& objects) {
  return asset_index(index_id, objects, json::object());
}

// Builds the index as a file of its own, lists it and each object, and puts only the index's
// download entry into the document. `index_members` adds further top-level members to the index.
VersionDocument& VersionDocument::asset_index(const std::string& index_id,
                                              const std::map<std::string, std::string>& objects,
                                              const json& index_members) {
  json index = index_members;
  // Replaces an "objects" member from `index_members`, and leaves an empty object rather than no
  // member when there are no objects.
  index["objects"] = json::object();
  uint64_t total = 0;
  for (const auto& [name, bytes] : objects) {
    const std::string hash = sha1_hex(bytes);
    index["objects"][name] = {{"hash", hash}, {"size", bytes.size()}};
    // An object's URL comes from its content, not its name: the first two hex digits of the hash,
    // then the whole hash. Names with equal bytes share one URL, which is then listed once for
    // each name.
    files_.push_back({kAssetObjectsBase + hash.substr(0, 2) + "/" + hash, bytes});
    total += bytes.size();
  }
  // The index must be complete here: its hash, size and URL are all taken from this text, and the
  // same text is the file listed.
  const std::string text = index.dump();
  const std::string url = kMetaPackages + sha1_hex(text) + "/" + index_id + ".json";
  json entry = download_entry(url, text);
  entry["id"] = index_id;
  // This is the sum of the objects' sizes, whereas "size" is that of the index text. The objects
  // "icon bytes" and "cave" give 10 + 4 = 14.
  entry["totalSize"] = total;
  files_.push_back({url, text});
  set("assets", index_id);
  return set("assetIndex", std::move(entry));
}

// "${path}" stays in the argument as a placeholder for whoever reads the document to fill in. The
// download entry is made before the configuration bytes are moved into the file list.
VersionDocument& VersionDocument::logging(const std::string& file_id, std::string config_bytes) {
  const std::string url = kDataObjects + sha1_hex(config_bytes) + "/" + file_id;
  json file = download_entry(url, config_bytes);
  file["id"] = file_id;
  files_.push_back({url, std::move(config_bytes)});
  return set("logging",
             {{"client", {{"argument", "-Dlog4j.configurationFile=${path}"}, {"file", file}, {"type", "log4j2-xml"}}}});
}

// Replaces the member as a whole, so setting "arguments" or "libraries" drops what earlier calls
// collected there.
VersionDocument& VersionDocument::set(const std::string& key, json value) {
  value_[key] = std::move(value);
  return *this;
}

VersionDocument modern_version(const std::string& id, const std::string& type, const std::string& release_time) {
  const json osx_only = json::array({os_rule("allow", "osx")});
  VersionDocument document(id, type, release_time);
  // Covers the forms that rules and arguments take: natives as libraries of their own and as
  // classifiers, values given as a string and as an array, and conditions on system, architecture
  // and features. The platform library allows everything and then disallows osx, so its osx
  // natives are listed but ruled out. The jars are plain text, not archives.
  document.main_class("net.minecraft.client.main.Main")
      .java(17)
      .set("minimumLauncherVersion", 21)
      .set("complianceLevel", 1)
      .library(Library("com.mojang:logging:1.1.1").jar("logging jar of " + id))
      .library(Library("org.lwjgl:lwjgl:3.3.1").jar("lwjgl jar"))
      .library(Library("org.lwjgl:lwjgl:3.3.1:natives-linux")
                   .jar("lwjgl linux natives")
                   .rules(json::array({os_rule("allow", "linux")})))
      .library(Library("org.lwjgl:lwjgl:3.3.1:natives-windows")
                   .jar("lwjgl windows natives")
                   .rules(json::array({os_rule("allow", "windows")})))
      .library(Library("org.lwjgl:lwjgl:3.3.1:natives-macos").jar("lwjgl macos natives").rules(osx_only))
      .library(Library("ca.weblite:java-objc-bridge:1.1").jar("objc bridge jar").rules(osx_only))
      .library(Library("org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209")
                   .natives("linux", "natives-linux", "platform linux natives")
                   .natives("windows", "natives-windows-${arch}", "platform windows natives")
                   .natives("osx", "natives-osx", "platform osx natives")
                   .rules(json::array({{{"action", "allow"}}, os_rule("disallow", "osx")})))
      .jvm_argument({{"rules", osx_only}, {"value", json::array({"-XstartOnFirstThread"})}})
      .jvm_argument(
          {{"rules", json::array({os_rule("allow", "windows")})},
           {"value", "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"}})
      .jvm_argument({{"rules", json::array({{{"action", "allow"}, {"os", {{"arch", "x86"}}}}})}, {"value", "-Xss1M"}})
      .jvm_argument("-Djava.library.path=${natives_directory}")
      .jvm_argument("-cp")
      .jvm_argument("${classpath}")
      .game_argument("--username")
      .game_argument("${auth_player_name}")
      .game_argument("--version")
      .game_argument("${version_name}")
      .game_argument("--accessToken")
      .game_argument("${auth_access_token}")
      .game_argument({{"rules", json::array({feature_rule("is_demo_user")})}, {"value", "--demo"}})
      .game_argument({{"rules", json::array({feature_rule("has_custom_resolution")})},
                      {"value", json::array({"--width", "${resolution_width}", "--height", "${resolution_height}"})}})
      .client("client jar of " + id)
      .asset_index("5", {{"icons/icon_16x16.png", "icon bytes"}, {"minecraft/sounds/ambient/cave/cave1.ogg", "cave"}})
      .logging("client-1.12.xml", "<Configuration/>");
  return document;
}

// Unlike modern_version, the jars here are real zip archives, so they can be opened and the native
// library unpacked.
VersionDocument installable_version(const std::string& id, size_t asset_objects) {
  // The class name goes into the entry's name and data, so each jar made here has its own bytes
  // and hash.
  const auto jar = [](const std::string& name) {
    return zip_archive({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
                        {.name = name + ".class", .data = "class bytes of " + name, .deflate = true}});
  };
  std::map<std::string, std::string> objects;
  for (size_t i = 0; i < asset_objects; ++i) {
    // The number is in both name and bytes, so no two objects share a hash: with 3 objects they
    // run from 0 to 2. With none, the index has an empty "objects".
    objects["minecraft/sounds/tolm/" + std::to_string(i) + ".ogg"] = "asset object " + std::to_string(i);
  }
  VersionDocument document(id, "release", "2023-12-07T12:56:20+00:00");
  document.main_class("net.minecraft.client.main.Main")
      .java(17)
      .library(Library("com.mojang:logging:1.1.1").jar(jar("Logging")))
      .library(Library("org.lwjgl:lwjgl:3.3.1").jar(jar("Lwjgl")))
      .library(Library("org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209")
                   .natives("linux", "natives-linux",
                            zip_archive({{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
                                         {.name = kInstallableNative, .data = "native library bytes"}})))
      .jvm_argument("-Djava.library.path=${natives_directory}")
      .jvm_argument("-cp")
      .jvm_argument("${classpath}")
      .game_argument("--version")
      .game_argument("${version_name}")
      .client(jar("Main"))
      .asset_index("12", objects)
      .logging("client-1.12.xml", "<Configuration/>");
  return document;
}

// The older shape: the game's arguments are one string in "minecraftArguments", and there is no
// "arguments", "javaVersion" or "logging" member, so a reader has to manage without them.
VersionDocument legacy_version(const std::string& id, const std::string& release_time) {
  VersionDocument document(id, "release", release_time);
  document.main_class("net.minecraft.client.Minecraft")
      .set("minecraftArguments", "${auth_player_name} ${auth_session} --gameDir ${game_directory}")
      .library(Library("net.java.jinput:jinput:2.0.5").jar("jinput jar"))
      .library(Library("org.lwjgl.lwjgl:lwjgl-platform:2.9.0")
                   .natives("linux", "natives-linux", "legacy linux natives")
                   .natives("windows", "natives-windows", "legacy windows natives")
                   .natives("osx", "natives-osx", "legacy osx natives"))
      .client("client jar of " + id)
      .asset_index("pre-1.6", {{"sound/random/click.ogg", "click"}});
  return document;
}

// Holds only what the loader adds. It has no client, asset index or Java version of its own; these
// have to come from the version named in "inheritsFrom".
VersionDocument loader_profile(const std::string& id, const std::string& game_version, const std::string& main_class,
                               const std::vector<Library>& libraries) {
  VersionDocument profile(id, "release", "2023-06-05T11:00:00+00:00");
  // Setting "arguments" must come before jvm_argument, since it replaces the whole member and
  // would drop the JVM arguments.
  profile.inherits_from(game_version).main_class(main_class).set("arguments", {{"game", json::array()}});
  // The spaces after the equals sign and at the end belong to this single argument, which breaks
  // if a reader splits or trims it.
  profile.jvm_argument("-DFabricMcEmu= net.minecraft.client.main.Main ");
  for (const Library& library : libraries) profile.library(library);
  return profile;
}

}  // namespace tolm::testing
