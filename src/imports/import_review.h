// The review of an import before anything changes: what a mod, pack, world, Modrinth pack or game
// folder would bring into one game, its fingerprint (which the apply checks again), and whether
// the disk can hold the staging and the backup. Also the fingerprint and size of a folder's game
// data, shared with the apply. Reads files, writes none; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/saturating.h"
#include "imports/imports.h"
#include "model/core.h"

namespace tolm::imports {

inline constexpr const char* kFolderImportTooLarge =
    "Folder import exceeds 8 GB or 50,000 files. Import smaller groups.";
inline constexpr const char* kImportSizeOverflow = "Import size overflow";
inline constexpr std::uint64_t kMaxFolderImportBytes = 8'589'934'592;  // 8 GiB, itself allowed
inline constexpr std::uint64_t kMaxFolderImportFiles = 50'000;

// The game data a folder import reads, hashes and copies, in this order; everything else in the
// folder (accounts, sessions, logs, versions) is never opened.
inline constexpr std::array<std::string_view, 6> kGameDataItems = {"saves",       "mods",        "resourcepacks",
                                                                   "shaderpacks", "options.txt", "servers.dat"};

// The fingerprint of a folder's game data and what it covers.
struct FolderFingerprint {
  std::string fingerprint;  // 64 lower-case hexadecimal digits
  std::uint64_t bytes = 0;  // the sum of the hashed files' sizes
  std::uint64_t files = 0;  // the number of files hashed
};

// The SHA-256 of the lines "<path relative to `folder`, '/' between components>:<size>:<sha256>"
// of every file in the game-data items of `folder`, sorted by their bytes and joined by "\n"
// (no final one): so the order the disk lists files in does not matter, while any file added,
// removed, moved, resized or changed inside the items does. Missing items are skipped. Each
// file's size is read, and the limits judged, before a byte of it is read. Fails with
// kLinksRefused for a link at or below an item, "Unsupported file type." for a FIFO, socket or
// device (never opened), the walk's or the system's text, kImportSizeOverflow, or
// kFolderImportTooLarge once the total is above 8 GiB or a 50,001st file comes.
Result<FolderFingerprint> hash_import_folder(const std::filesystem::path& folder);

// The bytes of the regular files in the game-data items of `folder` (links and special files are
// neither followed nor counted). A missing item adds nothing; an item whose walk fails adds what
// was counted before. Saturates at the largest 64-bit value; never fails.
std::uint64_t measure_game_data_folder(const std::filesystem::path& folder);

// True when `downloads` is an array with a text element that is_modrinth_cdn_url accepts.
bool has_modrinth_cdn_url(const nlohmann::json& downloads);

// The members of a kept review that its apply trusts: texts that are missing or of another type
// read as "", a `meta` that is no object as an empty one.
struct KeptReview {
  std::string game_id;
  std::filesystem::path source;
  std::string kind;
  std::string fingerprint;
  nlohmann::json meta = nlohmann::json::object();
};

// Takes the review kept under `token` out of core.pending (the lock held only for that); none
// when no review is kept under it. The review is kept by inspect_import (imports.h), read back
// here and by reviewed_game, and by nothing else.
std::optional<KeptReview> take_review(model::Core& core, std::string_view token);

}  // namespace tolm::imports
