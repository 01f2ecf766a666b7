#include "updates/self_update.h"

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "network/allow_list.h"
#include "network/download.h"
#include "network/fetch.h"
#include "network/https_client.h"
#include "network/url.h"
#include "platform/output_file.h"
#include "storage/atomic_file.h"
#include "storage/flush_batch.h"
#include "storage/text_files.h"
#include "storage/tree_copy.h"

namespace tolm::updates {
namespace fs = std::filesystem;
namespace {

// Every file an installation stages beside the executable is named with this prefix.
constexpr std::string_view kStagedPrefix = ".tolm-update-";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kSignatureSuffix = ".minisig";
constexpr size_t kChunkSize = 65'536;

// A staged file, removed again unless it has taken its final name.
class StagedFile {
 public:
  StagedFile(platform::FileSystem& files, fs::path path) : files_(files), path_(std::move(path)) {}
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() {
    if (!moved_) (void)files_.remove(path_);
  }
  const fs::path& path() const { return path_; }
  void moved() { moved_ = true; }

 private:
  platform::FileSystem& files_;
  fs::path path_;
  bool moved_ = false;
};

// A Content-Length that is a plain decimal number; anything else counts as none.
nlohmann::json announced_total(const network::Response& response) {
  const std::optional<std::string> text = response.header("content-length");
  if (!text || text->empty()) return nullptr;
  uint64_t total = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), total);
  if (error != std::errc() || end != text->data() + text->size()) return nullptr;
  return total;
}

bool refused_for_permissions(int os_error) { return os_error == EACCES || os_error == EPERM || os_error == EROFS; }

// Creates the part file; a folder the program may not write into fails here, before any request.
Result<std::unique_ptr<platform::FileWriter>> open_part(platform::FileSystem& files, const fs::path& part) {
  Result<std::unique_ptr<platform::FileWriter>> writer =
      files.open_output(part, platform::OutputFile::Mode::kPrivateNew);
  if (!writer.ok() && refused_for_permissions(writer.os_error())) {
    return Failure{kFolderNotWritable, writer.os_error(), FailureKind::kOther};
  }
  return writer;
}

bool beyond_cap(const nlohmann::json& total, uint64_t cap) { return total.is_number() && total.get<uint64_t>() > cap; }

// Downloads `url` into `writer`, sending progress before each chunk is written. A body announced
// or grown past the cap is refused before its excess reaches the disk.
Status download_release(const SelfUpdate& update, const network::Url& url, platform::FileWriter& writer) {
  TOLM_ASSIGN_OR_RETURN(const network::HttpsClient client, network::build_https_client(update.http));
  network::Request request;
  request.headers = {{"Accept", "application/octet-stream"}};
  Result<network::Response> sent = client.send(url, request);
  if (!sent.ok()) return fail(network::kDownloadConnectionFailed);
  network::Response& response = sent.value();
  if (response.status() < 200 || response.status() > 299) {
    return fail(kDownloadStatusFailed + std::to_string(response.status()));
  }
  const nlohmann::json total = announced_total(response);
  if (beyond_cap(total, update.size_cap)) return fail(kUpdateTooLarge);
  const auto chunk = std::make_unique<char[]>(kChunkSize);
  uint64_t downloaded = 0;
  for (;;) {
    const Result<size_t> read = response.read(chunk.get(), kChunkSize);
    if (!read.ok()) return fail(kUpdateDownloadCut);
    if (read.value() == 0) break;
    downloaded += read.value();
    if (downloaded > update.size_cap) return fail(kUpdateTooLarge);
    if (update.progress) update.progress({{"downloaded", downloaded}, {"total", total}});
    TOLM_TRY(writer.write(std::string_view(chunk.get(), read.value())));
  }
  if (update.progress) update.progress({{"installing", true}});
  return ok_status();
}

// The bytes on disk against the key, the signature and the release's version.
Status verify_part(const PublicKey& key, const Release& release, const fs::path& part) {
  TOLM_ASSIGN_OR_RETURN(const SignatureCheck check, check_file_signature(key, release.signature, part));
  switch (check) {
    case SignatureCheck::kOtherKey:
      return fail(kUpdateSignedByOtherKey);
    case SignatureCheck::kLegacy:
      return fail(kUpdateLegacySignature);
    case SignatureCheck::kBadSignature:
      return fail(kUpdateSignatureMismatch);
    case SignatureCheck::kValid:
      break;
  }
  if (trusted_comment_field(release.signature.trusted_comment, "version") != release.version) {
    return fail(kUpdateForOtherVersion);
  }
  return ok_status();
}

// Whether the signature file at `signature` verifies the file at `file` under `key`.
bool signs_file(const PublicKey& key, const fs::path& signature, const fs::path& file) {
  const std::optional<std::string> text = storage::read_text_capped(storage::LinkGuard(file.parent_path()), signature);
  if (!text) return false;
  const Result<SignatureFile> read = read_signature(*text);
  if (!read.ok()) return false;
  const Result<SignatureCheck> check = check_file_signature(key, *read, file);
  return check.ok() && *check == SignatureCheck::kValid;
}

// Puts the former executable and its signature file back after the successor failed to start.
void restore_previous(const SelfUpdate& update, const storage::LinkGuard& links,
                      const std::optional<std::string>& former_signature) {
  const fs::path& target = update.target;
  if (update.files.rename(previous_copy_path(target), target).ok())
    (void)update.files.sync_folder(target.parent_path());
  if (former_signature) {
    (void)storage::write_file_atomic(update.files, links, signature_path(target), *former_signature);
  } else {
    (void)update.files.remove(signature_path(target));
  }
}

// The release and its staged signature take the executable's place in one flushed folder; once
// the executable has changed, a failure puts the former one back, so that a failed answer always
// means nothing changed.
Status swap_in(const SelfUpdate& update, const storage::LinkGuard& links, StagedFile& part, StagedFile& staged,
               const std::optional<std::string>& former_signature) {
  const fs::path& target = update.target;
  TOLM_TRY(update.files.rename(part.path(), target));
  part.moved();
  Status swapped = update.files.rename(staged.path(), signature_path(target));
  if (swapped.ok()) {
    staged.moved();
    swapped = update.files.sync_folder(target.parent_path());
  }
  if (!swapped.ok()) restore_previous(update, links, former_signature);
  return swapped;
}

}  // namespace

fs::path update_part_path(const fs::path& target, std::string_view version) {
  return target.parent_path() / (std::string(kStagedPrefix) + std::string(version) + std::string(kPartSuffix));
}

fs::path staged_signature_path(const fs::path& target, std::string_view version) {
  return target.parent_path() / (std::string(kStagedPrefix) + std::string(version) + std::string(kSignatureSuffix));
}

fs::path previous_copy_path(const fs::path& target) { return fs::path(target) += ".previous"; }

fs::path signature_path(const fs::path& target) { return fs::path(target) += ".minisig"; }

void settle_update_leftovers(platform::FileSystem& files, const fs::path& target, const PublicKey* key) {
  std::vector<fs::directory_entry> siblings;
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    siblings.push_back(*it);
  }
  for (const fs::directory_entry& entry : siblings) {
    const std::string name = entry.path().filename().string();
    std::error_code type_error;
    if (!name.starts_with(kStagedPrefix) || entry.symlink_status(type_error).type() != fs::file_type::regular) continue;
    // A kill between the swap and the signature's move leaves the new executable with its
    // signature still staged; the signature itself tells whether it belongs to the executable.
    if (key != nullptr && name.ends_with(kSignatureSuffix) && signs_file(*key, entry.path(), target) &&
        files.rename(entry.path(), signature_path(target)).ok()) {
      (void)files.sync_folder(target.parent_path());
      continue;
    }
    (void)files.remove(entry.path());
  }
  // The recovery copy and the signature file are written through temporaries beside them.
  storage::remove_stale_temporaries(files, previous_copy_path(target), siblings);
  storage::remove_stale_temporaries(files, signature_path(target), siblings);
}

Status install_release(const SelfUpdate& update, const PublicKey& key, const Release& release) {
  const fs::path& target = update.target;
  const fs::path folder = target.parent_path();
  const storage::LinkGuard links(folder);
  TOLM_ASSIGN_OR_RETURN(const network::Url url, network::Url::parse(release.url));
  if (!network::is_allowed_download_url(url)) return fail(network::kHostNotAllowed);
  settle_update_leftovers(update.files, target, &key);

  // The version reads as Semantic Versioning, so it holds only letters, digits, ".", "-" and
  // "+": a plain file name.
  StagedFile part(update.files, update_part_path(target, release.version));
  TOLM_ASSIGN_OR_RETURN(const std::unique_ptr<platform::FileWriter> writer, open_part(update.files, part.path()));
  TOLM_TRY(download_release(update, url, *writer));
  // Flushed with the recovery copy, before the swap.
  TOLM_TRY(writer->start_write_back());
  TOLM_TRY(writer->close());
  storage::FlushBatch written(folder);
  written.add(part.path());
  TOLM_TRY(verify_part(key, release, part.path()));
  TOLM_TRY(update.files.set_permissions(part.path(), fs::perms(0755)));
  // Staged whole before the swap, so that a kill right after the swap leaves the new executable's
  // signature for the next start to put in place.
  StagedFile staged(update.files, staged_signature_path(target, release.version));
  TOLM_TRY(storage::write_file_atomic(update.files, links, staged.path(), release.signature_text));

  // The recovery copy, whole before the executable changes.
  TOLM_ASSIGN_OR_RETURN(const bool copied, storage::copy_file_verified(update.files, target, previous_copy_path(target),
                                                                       storage::CopyDurability::kWriteBackStarted));
  if (!copied) return fail(kRecoveryCopyFailed);
  written.add(previous_copy_path(target));
  const std::optional<std::string> former_signature = storage::read_text_capped(links, signature_path(target));

  // The release and the recovery copy are on the disk before the executable's name moves.
  TOLM_TRY(storage::commit_record(update.files, written,
                                  [&] { return swap_in(update, links, part, staged, former_signature); }));
  if (Status started = update.start_successor(target); !started.ok()) {
    restore_previous(update, links, former_signature);
    return started;
  }
  return ok_status();
}

}  // namespace tolm::updates
