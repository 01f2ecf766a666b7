// The listing of a ZIP-based file from outside (a mod jar, a resource or shader pack, a world, a
// Modrinth pack): every entry name and the few small metadata files that tell what the archive
// is, read without extracting anything, after the archive passed the size, count, ratio and
// path limits that keep a hostile archive from costing the machine. Reads the file, writes
// nothing; keeps no state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolm::imports {

inline constexpr std::uint64_t kMaxInspectedArchive = 8'589'934'592;  // 8 GiB, itself allowed
inline constexpr std::uint64_t kMaxInspectedEntries = 50'000;
inline constexpr std::uint64_t kMaxInspectedEntry = 2'147'483'648;  // 2 GiB
inline constexpr std::uint64_t kMaxInspectedRatio = 1'000;
inline constexpr std::uint64_t kMaxMetadataFile = 1'048'576;  // 1 MiB

inline constexpr const char* kArchiveTooLarge = "Archive exceeds the 8 GB import limit.";
inline constexpr const char* kNotAnArchive = "This is not a valid ZIP or JAR archive.";
inline constexpr const char* kTooManyEntries = "Too many archive entries.";
inline constexpr const char* kDuplicatePaths = "Archive contains duplicate paths.";
inline constexpr const char* kSymbolicLinkEntry = "Archive contains a symbolic link.";
inline constexpr const char* kArchiveOverflow = "Archive size overflow";
inline constexpr const char* kBeyondSafetyLimits = "Archive exceeds safety limits.";
inline constexpr const char* kMetadataTooLarge = "Archive metadata exceeds size limit.";
inline constexpr const char* kMetadataInvalid = "Archive metadata is invalid JSON.";
inline constexpr const char* kMetadataNotUtf8 = "stream did not contain valid UTF-8";

struct ArchiveListing {
  // Every entry's stored name in central-directory order, backslashes turned into slashes,
  // letter case and a folder's trailing slash kept.
  std::vector<std::string> entries;
  // One member per top-level metadata file ("pack.mcmeta", "fabric.mod.json",
  // "quilt.mod.json", "modrinth.index.json", matched exactly) holding its parsed JSON, and
  // "expandedBytes": the sum of the declared uncompressed sizes.
  nlohmann::json meta = nlohmann::json::object();
};

// The listing of the ZIP file at `path`, judged by the sizes its central directory declares.
// The file is opened once, without blocking, and the ZIP reader reads that same descriptor.
// Fails with the system's text (the file cannot be opened, or is a folder),
// "Unsupported file type." (a FIFO, socket or device, answered at once), kArchiveTooLarge (above
// 8 GiB on disk), kNotAnArchive (no ZIP the reader can use), kTooManyEntries (above 50,000), the
// reader's text for an entry it cannot open or read (every entry is opened: "No password
// provided" for an encrypted one), safe_relative_path's texts for an entry name,
// kDuplicatePaths (two names equal after Unicode lower-casing), kSymbolicLinkEntry,
// kArchiveOverflow, kBeyondSafetyLimits (an entry above 2 GiB, a total above 8 GiB, or an
// entry above 1000 times its non-zero compressed size), kMetadataTooLarge (declared or read
// above 1 MiB), kMetadataNotUtf8 or kMetadataInvalid. A value exactly at a limit passes.
Result<ArchiveListing> inspect_archive(const std::filesystem::path& path);

}  // namespace tolm::imports
