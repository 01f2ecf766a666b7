// The installation of a signed release over the running executable. The release file is
// downloaded beside the executable into a private part file, flushed, and checked on disk
// against the key and its signature before anything else happens to it; only then is it made
// executable, the running file copied to a recovery copy, and the part file renamed over the
// executable in one step. A process killed at any point leaves the executable whole, the old or
// the new file, and at most leftovers that remove_update_leftovers clears.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"
#include "network/shared_client.h"
#include "platform/file_system.h"
#include "updates/minisign.h"
#include "updates/release_manifest.h"

namespace tolm::updates {

inline constexpr const char* kDownloadStatusFailed = "Download request failed with status: ";
inline constexpr const char* kFolderNotWritable = "TOLM can't update itself here: its folder is not writable.";
inline constexpr const char* kUpdateSignedByOtherKey = "The update is signed with another key than TOLM's.";
inline constexpr const char* kUpdateLegacySignature = "The update's signature is of an old form that TOLM refuses.";
inline constexpr const char* kUpdateSignatureMismatch = "The downloaded update does not match its signature.";
inline constexpr const char* kUpdateForOtherVersion = "The update's signature is for another version.";
inline constexpr const char* kRecoveryCopyFailed = "Copy verification failed.";

// What one installation works with. The callbacks run on the calling thread.
struct SelfUpdate {
  network::SharedClient& http;
  platform::FileSystem& files;
  // The executable to replace, an absolute path; the release is that one file.
  std::filesystem::path target;
  // Receives each "update-progress" payload: {"downloaded", "total"} before each chunk is
  // written, {"installing": true} once the download is complete.
  std::function<void(const nlohmann::json&)> progress;
  // Starts the new executable at `target` as this program's successor, which waits for this
  // process to end; fails with the system's text.
  std::function<Status(const std::filesystem::path& executable)> start_successor;
};

// <folder>/.tolm-update-<version>.part, <target>.previous (the recovery copy) and
// <target>.minisig (the signature of the file at `target`).
std::filesystem::path update_part_path(const std::filesystem::path& target, std::string_view version);
std::filesystem::path previous_copy_path(const std::filesystem::path& target);
std::filesystem::path signature_path(const std::filesystem::path& target);

// Removes what an installation killed midway left beside `target`: its part files and the
// temporary files of the recovery copy and of the signature. Failures are ignored.
void remove_update_leftovers(platform::FileSystem& files, const std::filesystem::path& target);

// Installs `release` over `update.target` and starts the successor. On success the caller ends
// the process (exit code 0). Fails, with the target as it was and no part file left, with
// network::kHostNotAllowed, kFolderNotWritable or the system's text (before anything is
// downloaded), the shared client's build failure, kDownloadStatusFailed and the status,
// network::kDownloadConnectionFailed, network::kDownloadInterrupted, network::kDownloadTooLarge,
// kUpdateSignedByOtherKey, kUpdateLegacySignature, kUpdateSignatureMismatch,
// kUpdateForOtherVersion (the trusted comment's "version" field is not the release's version),
// kRecoveryCopyFailed, or the system's text of a failed write or copy. When a step after the swap
// fails (the successor cannot start, among others), the recovery copy and the former signature
// file are put back and that step's failure is answered.
Status install_release(const SelfUpdate& update, const PublicKey& key, const Release& release);

}  // namespace tolm::updates
