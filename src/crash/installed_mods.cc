#include "crash/installed_mods.h"

#include <zip.h>

#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>

#include "base/json_member.h"
#include "base/json_reader.h"
#include "base/utf8.h"
#include "storage/file_handles.h"

namespace tolm::crash {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxEntries = 2000;
constexpr size_t kMaxPackages = 4000;
constexpr zip_uint64_t kMaxMetadata = 1'048'576;
constexpr std::string_view kJar = ".jar";
constexpr std::string_view kDisabled = ".disabled";
constexpr std::string_view kDisabledJar = ".jar.disabled";

struct Identity {
  std::string id;
  std::string name;
};

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

std::string base_name(std::string_view file_name) {
  while (ends_with(file_name, kDisabled)) file_name.remove_suffix(kDisabled.size());
  while (ends_with(file_name, kJar)) file_name.remove_suffix(kJar.size());
  return std::string(file_name);
}

// The index of the entry named exactly `name` that opens, or nothing.
std::optional<zip_uint64_t> openable_entry(zip_t* archive, const char* name) {
  const zip_int64_t index = zip_name_locate(archive, name, 0);
  if (index < 0) return std::nullopt;
  const storage::ZipEntry entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entry) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

// The metadata text of the entry, or nothing when it is too large or cannot be read whole.
std::optional<std::string> metadata_text(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return std::nullopt;
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxMetadata) return std::nullopt;
  const storage::ZipEntry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return std::nullopt;
  std::string text;
  char buffer[16384];
  while (text.size() < kMaxMetadata) {
    const zip_int64_t read =
        zip_fread(entry.get(), buffer, std::min<zip_uint64_t>(sizeof buffer, kMaxMetadata - text.size()));
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    text.append(buffer, static_cast<size_t>(read));
  }
  return text;
}

// The identity a metadata document declares: `owner` holds `id`, `names` holds `name`.
std::optional<Identity> declared_identity(const nlohmann::json* owner, const nlohmann::json* names) {
  const std::string* id = json_text_member(owner, "id");
  if (id == nullptr) return std::nullopt;
  const std::string* name = json_text_member(names, "name");
  return Identity{*id, name != nullptr ? *name : *id};
}

std::optional<Identity> metadata_identity(zip_t* archive, zip_uint64_t index, bool quilt) {
  const std::optional<std::string> text = metadata_text(archive, index);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::optional<nlohmann::json> document = parse_json(strip_control_chars(*text));
  if (!document) return std::nullopt;
  if (!quilt) return declared_identity(&*document, &*document);
  const nlohmann::json* loader = json_member(*document, "quilt_loader");
  return declared_identity(loader, json_member(loader, "metadata"));
}

// The identity the jar declares, or nothing for the file's own.
std::optional<Identity> jar_identity(zip_t* archive) {
  if (const auto fabric = openable_entry(archive, "fabric.mod.json")) return metadata_identity(archive, *fabric, false);
  if (const auto quilt = openable_entry(archive, "quilt.mod.json")) return metadata_identity(archive, *quilt, true);
  if (openable_entry(archive, "optifine/Config.class") || openable_entry(archive, "net/optifine/Config.class")) {
    return Identity{"optifine", "OptiFine"};
  }
  return std::nullopt;
}

// The packages of the archive's classes outside META-INF, each once, in the order of their first
// class, at most kMaxPackages.
std::vector<std::string> jar_packages(zip_t* archive) {
  std::vector<std::string> packages;
  std::unordered_set<std::string> seen;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < count && packages.size() < kMaxPackages; ++index) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
    if (name == nullptr) continue;
    const std::string_view entry(name);
    const size_t slash = entry.rfind('/');
    if (!entry.ends_with(".class") || slash == std::string_view::npos || slash == 0 || entry.starts_with("META-INF/")) {
      continue;
    }
    const std::string_view package = entry.substr(0, slash);
    if (!packages.empty() && packages.back() == package) continue;
    if (seen.emplace(package).second) packages.emplace_back(package);
  }
  return packages;
}

struct JarFacts {
  std::optional<Identity> identity;
  std::vector<std::string> packages;
};

JarFacts jar_facts(const fs::path& jar) {
  int error = 0;
  const storage::ZipArchive archive(zip_open(jar.c_str(), ZIP_RDONLY, &error));
  if (!archive) return {};
  return JarFacts{jar_identity(archive.get()), jar_packages(archive.get())};
}

}  // namespace

std::vector<InstalledMod> scan_installed_mods(const storage::LinkGuard& links, const fs::path& game_folder) {
  std::vector<InstalledMod> mods;
  std::error_code error;
  fs::directory_iterator entries(game_folder / "mods", error);
  size_t looked_at = 0;
  for (; !error && entries != fs::directory_iterator() && looked_at < kMaxEntries; entries.increment(error)) {
    ++looked_at;
    const fs::path& path = entries->path();
    const std::string file_name = decode_utf8_lossy(path.filename().native());
    const bool enabled = ends_with(file_name, kJar);
    if (!enabled && !(file_name.size() >= kDisabledJar.size() && ends_with(file_name, kDisabledJar))) continue;
    if (!storage::refuse_links(links, path).ok()) continue;
    const std::string base = base_name(file_name);
    JarFacts facts = jar_facts(path);
    Identity identity = std::move(facts.identity).value_or(Identity{unicode_lower(base), base});
    mods.push_back(InstalledMod{.file = "mods/" + file_name,
                                .id = std::move(identity.id),
                                .name = std::move(identity.name),
                                .enabled = enabled,
                                .packages = std::move(facts.packages)});
  }
  return mods;
}

const InstalledMod* find_installed_mod(const std::vector<InstalledMod>& mods, std::string_view id) {
  const std::string wanted = ascii_lower(id);
  for (const InstalledMod& mod : mods) {
    if (mod.enabled && ascii_lower(mod.id) == wanted) return &mod;
  }
  return nullptr;
}

const InstalledMod* find_mod_of_package(const std::vector<InstalledMod>& mods, std::string_view package) {
  for (const InstalledMod& mod : mods) {
    if (!mod.enabled) continue;
    for (const std::string& held : mod.packages) {
      if (held == package) return &mod;
    }
  }
  return nullptr;
}

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c1 = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
      out += ' ';
    } else if (c1) {
      out += ' ';
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace tolm::crash
