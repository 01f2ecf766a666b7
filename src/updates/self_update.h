// The installation of a signed release over the running executable. The release file is
// downloaded beside the executable into a private part file and checked on disk against the key
// and its signature before anything else happens to it; only then is it made executable, the
// running file copied to a recovery copy, both flushed to the disk, and the part file renamed over
// the executable in one step, its signature file following it from a staged copy. A process killed at
// any point leaves the executable whole, the old or the new file, and at most leftovers that
// settle_update_leftovers clears at the next start.
#pragma once

#include <cstdint>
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
// No release comes near this size; a download that grows past it is stopped before the disk fills.
inline constexpr uint64_t kLargestUpdate = 536'870'912;  // 512 MiB
inline constexpr const char* kUpdateTooLarge =
    "The update is larger than any TOLM release can be (512 MiB), so it was not installed.";
// A cut download is not resumed: the next attempt downloads the release again from its start.
inline constexpr const char* kUpdateDownloadCut =
    "The update download was cut off. Try again; the download starts over from the beginning.";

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
  // The most bytes the download may bring, announced or received.
  uint64_t size_cap = kLargestUpdate;
};

// <folder>/.tolm-update-<version>.part, <folder>/.tolm-update-<version>.minisig (the release's
// signature, staged until the release has taken the executable's name), <target>.previous (the
// recovery copy) and <target>.minisig (the signature of the file at `target`).
std::filesystem::path update_part_path(const std::filesystem::path& target, std::string_view version);
std::filesystem::path staged_signature_path(const std::filesystem::path& target, std::string_view version);
std::filesystem::path previous_copy_path(const std::filesystem::path& target);
std::filesystem::path signature_path(const std::filesystem::path& target);

// Settles what an installation killed midway left beside `target`, from one listing of its
// folder: a staged signature that verifies the file at `target` under `key` (none: no key is
// configured) becomes its signature file, as the killed installation would have made it; every
// other regular file named ".tolm-update-*" (part files, staged signatures, their temporaries) and
// the temporary files of the recovery copy and of the signature are removed. Failures are
// ignored. Only while no installation runs (at start, or as an installation's first step).
void settle_update_leftovers(platform::FileSystem& files, const std::filesystem::path& target, const PublicKey* key);

// Installs `release` over `update.target` and starts the successor. On success the caller ends
// the process (exit code 0). Fails, with the target as it was and no part file left, with
// network::kHostNotAllowed, kFolderNotWritable or the system's text (before anything is
// downloaded), the shared client's build failure, kDownloadStatusFailed and the status,
// network::kDownloadConnectionFailed, kUpdateDownloadCut, kUpdateTooLarge (announced or received
// past `size_cap`; nothing past it is written), kUpdateSignedByOtherKey, kUpdateLegacySignature,
// kUpdateSignatureMismatch, kUpdateForOtherVersion (the trusted comment's "version" field is not
// the release's version), kRecoveryCopyFailed, or the system's text of a failed write or copy.
// When a step after the swap fails (the successor cannot start, among others), the recovery copy
// and the former signature file are put back and that step's failure is answered.
Status install_release(const SelfUpdate& update, const PublicKey& key, const Release& release);

}  // namespace tolm::updates
