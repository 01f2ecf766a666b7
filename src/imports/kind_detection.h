// What an inspected archive is (a mod, a Modrinth pack, a resource or shader pack, a world) and
// whether it fits a game, read from the entries and `meta` of its ArchiveListing and the Game
// record; also the check of a resource pack's format against the game's official client, and the
// rows that say which of a Fabric mod's dependencies the game already has. Only the last two read
// files (the client jar; the game's receipt and mods); nothing writes. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "imports/imports.h"
#include "model/core.h"
#include "model/records.h"

namespace tolm::imports {

inline constexpr const char* kAmbiguousArchive =
    "This archive is ambiguous or unsupported. Use a Fabric or Quilt mod, resource pack, shader pack, one world, or "
    "Modrinth pack.";
inline constexpr const char* kDataPackArchive =
    "This is a data pack, which belongs to one world. Open the game's Worlds tab, open the world's folder, and put it "
    "in datapacks.";
inline constexpr const char* kForgeModArchive =
    "This is a Forge or NeoForge mod. TOLM games run Vanilla, Fabric or Quilt.";
inline constexpr const char* kNeedsFabricOrQuilt = "Needs a Fabric or Quilt game.";
inline constexpr const char* kNeedsQuilt = "Needs a Quilt game.";
inline constexpr const char* kResourceFormatUnverified =
    "Resource-pack format compatibility is unverified for this metadata. Review its supported Minecraft versions "
    "before applying.";
// The most of the client's version.json that is read; one byte more means "too large".
inline constexpr std::uint64_t kMaxClientVersionJson = 65'536;

// "mod" (a fabric.mod.json or quilt.mod.json), "mrpack" (a modrinth.index.json), "resource",
// "shader" or "world", judged on the entries with the pack's wrapping folder taken off. Fails
// with kAmbiguousArchive (a pack beside a world or shaders, a world beside shaders, nothing
// known), kDataPackArchive (pack.mcmeta with data/ and no assets/) or kForgeModArchive. macOS
// metadata entries (is_macos_metadata_entry) are not looked at.
Result<std::string> classify_archive(const std::vector<std::string>& entries, const nlohmann::json& meta);

// `entry` without "<root>/" in front when it begins so (the root's own folder entry becomes
// empty); unchanged otherwise and when there is no root.
std::string strip_pack_root(const std::string& entry, const std::optional<std::string>& root);

// Whether content of `kind` fits `game`: "mrpack" by check_pack_loader; a "mod" needs a loader
// (kNeedsFabricOrQuilt for a Fabric mod, kNeedsQuilt for a Quilt-only one), a Quilt-only mod a
// Quilt game (kNeedsQuilt), and its Minecraft requirement, when it is a text or an array, must
// match the game's version ("Made for Minecraft {}.": a text as it stands, an array as compact
// JSON). Every other kind fits.
Status check_mod_requirements(const model::Game& game, const nlohmann::json& meta, std::string_view kind);

// The first element of a Quilt "depends" array that is an object whose "id" is the text
// "minecraft"; nullptr when there is none (or `depends` is no array).
const nlohmann::json* find_minecraft_dependency(const nlohmann::json& depends);

// The resource pack format of the official client jar at `client_jar`: "pack_version" ›
// "resource", or "pack_version" › "resource" › "major", of its version.json, when that is a
// non-negative integer. None on every failure: no regular file, no ZIP, no version.json, one
// larger than kMaxClientVersionJson, no JSON, no such number. The file is opened without blocking.
std::optional<std::uint64_t> read_resource_pack_format(const std::filesystem::path& client_jar);

// A note on a resource pack's format against the game's installed official client: the formats
// the pack accepts (supported_formats as {min_inclusive, max_inclusive}, [low, high] or one
// number, else pack_format) against the client's: "Resource format {} matches the installed
// official client.", or kResourceFormatUnverified without a pack_format or a readable client.
// Fails with safe_relative_path's text for the game's version, or with the refusal naming the
// accepted formats and the client's.
Result<std::string> check_resource_pack_format(const std::filesystem::path& data_dir, const model::Game& game,
                                               const nlohmann::json& meta);

// One row per member of a fabric.mod.json "depends" object, in ascending order of the names,
// saying whether the game has it: PRESENT, CHECK REQUIRED, PROVIDED BY QUILT (fabricloader on a
// Quilt game) or MISSING / UNVERIFIED. What the game has: minecraft, its Fabric loader, the Java
// its install receipt names (`receipt_java`), and the id and version of each Fabric mod among its
// mods/*.jar (a jar inspect_archive refuses is skipped). Fails with the game folder's texts, the
// system's text for an entry of mods that cannot be read, and kLinksRefused for a linked jar.
Result<std::vector<std::string>> summarize_target_game(const model::Core& core, const model::Game& game,
                                                       const nlohmann::json& depends, const ReceiptJava& receipt_java);

}  // namespace tolm::imports
