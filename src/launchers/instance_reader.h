// One folder of another launcher read as an instance: Prism Launcher and MultiMC folders
// (instance.cfg and mmc-pack.json) and CurseForge folders (minecraftinstance.json), described for
// the page with their worlds, mods, size and what a migration brings. Reads, never writes;
// never fails (what cannot be read leaves the folder out or counts nothing). Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/saturating.h"
#include "storage/instances.h"

namespace tolm::launchers {

inline constexpr size_t kInstanceNameLength = 64;  // characters

// A thing inside an instance's game folder that a migration takes; `kept` ones are also taken
// from an unsupported instance and in worlds-only mode.
struct InstanceItem {
  std::string_view name;
  bool kept;
};

// In the order a migration copies them.
inline constexpr std::array<InstanceItem, 8> kInstanceItems = {{
    {"saves", true},
    {"resourcepacks", true},
    {"shaderpacks", true},
    {"screenshots", true},
    {"options.txt", true},
    {"servers.dat", true},
    {"mods", false},
    {"config", false},
}};

// The bytes of the regular files in the items a migration copies from `game_dir` (every item,
// or only the kept ones when `kept_only`): everything below a folder item, a file item itself.
// Links are neither followed nor counted; a missing item adds nothing; an item whose walk fails
// adds what was counted before. Saturates at the largest 64-bit value.
uint64_t instance_item_bytes(const std::filesystem::path& game_dir, bool kept_only);

// The record of an instance: `supported` and `note` from the loader kind, the name cut to 64
// characters and trimmed, the paths as text (unrepresentable characters replaced), the worlds
// (readable entries of saves), the mods (readable entries of mods ending with ".jar") and the
// bytes a migration would copy.
storage::DiscoveredInstance describe_instance_support(std::string source, std::string_view name, std::string version,
                                                      std::string loader_kind,
                                                      std::optional<std::string> loader_version,
                                                      const std::filesystem::path& instance_folder,
                                                      const std::filesystem::path& game_dir,
                                                      std::optional<uint32_t> memory);

// The "version" text of the first element of `components` whose "uid" is the text `uid`; none
// when that element's version is not a text or no element has the uid.
std::optional<std::string> mmc_component_version(const nlohmann::json& components, std::string_view uid);

// The instance's own maximum heap in MB: "MaxMemAlloc" read as an unsigned 32-bit decimal number
// (one leading "+" allowed) when "OverrideMemory" is exactly "true"; otherwise none.
std::optional<uint32_t> mmc_instance_memory(std::string_view instance_cfg);

// A Java argument text as another launcher keeps it, split at white space; a double-quoted part
// keeps its white space and loses its quotes ("-Dname=\"a b\"" is one argument, -Dname=a b).
std::vector<std::string> split_java_arguments(std::string_view text);

// The loader of a Prism Launcher / MultiMC pack: the first found of Fabric
// ("net.fabricmc.fabric-loader"), Quilt ("org.quiltmc.quilt-loader"), NeoForge ("net.neoforged")
// and Forge ("net.minecraftforge"), with its version; without one of them, "unknown" (with the
// version of the first such component) when a component is neither the game, its LWJGL nor a
// mappings component, else "vanilla" without a version.
struct LoaderInfo {
  std::string kind;
  std::optional<std::string> version;
};
LoaderInfo mmc_loader(const nlohmann::json& components);

// A Prism Launcher or MultiMC instance folder (instance.cfg, mmc-pack.json with a net.minecraft
// component, and a "minecraft" or else ".minecraft" folder), described under `source`; else none.
// Besides the record's memory, the Java arguments it sets ("JvmArgs" when "OverrideJavaArgs" is
// exactly "true") and its window size ("MinecraftWinWidth" and "MinecraftWinHeight", read as
// the memory is, when "OverrideWindow" is exactly "true").
std::optional<storage::DiscoveredInstance> read_mmc_instance(const std::filesystem::path& folder, std::string source);

// The same from the texts of the folder's instance.cfg and mmc-pack.json as read_mmc_instance
// reads them (UTF-8, at most 1 MiB each); the game folder is still looked for in `folder`.
std::optional<storage::DiscoveredInstance> read_mmc_instance_texts(const std::filesystem::path& folder,
                                                                   std::string_view cfg, std::string_view pack_text,
                                                                   std::string source);

// A CurseForge instance from the text of its minecraftinstance.json; none when it is not JSON or
// has no text "gameVersion". The game folder is the instance folder itself. The base mod loader's
// "name" and "type" are read in either spelling ("Name" and "Type" in older files). The memory is
// "allocatedMemory" (an unsigned 32-bit integer) when "isMemoryOverride" is true, the Java
// arguments "javaArgsOverride" when it is a text.
std::optional<storage::DiscoveredInstance> read_curseforge_instance(const std::filesystem::path& folder,
                                                                    std::string_view manifest_text);

}  // namespace tolm::launchers
