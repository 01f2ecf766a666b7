#include "network/download.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "network/allow_list.h"
#include "network/fetch.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "storage/hashing.h"
#include "storage/path_safety.h"

namespace tolm::network {
namespace fs = std::filesystem;
namespace {

constexpr size_t kReadBlock = 65'536;
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kFirstAttemptWait{400};

// The parts of one call that every attempt reads.
struct Target {
  platform::FileSystem& files;
  const Url& url;
  const fs::path& destination;
  const fs::path& part;
  std::string_view digest;
  std::string_view algorithm;
  uint64_t size;
  uint64_t cap;
  const std::atomic<bool>& cancel;
  const DownloadProgress& progress;
  bool flush;
  storage::FlushBatch* batch;
  // The destination's nearest folder that existed before the call: a flushed file's own folder and
  // the folders made for it, up to this one, are flushed with it.
  const fs::path& settled;
  std::span<const std::string_view> redirect_hosts;

  void report(uint64_t bytes) const {
    if (progress) progress(bytes);
  }
};

bool digest_matches(const std::string& actual, std::string_view expected) { return actual == ascii_lower(expected); }

// The length of an existing file, or nothing when there is none.
std::optional<uint64_t> existing_length(const fs::path& path) {
  std::error_code ec;
  const uint64_t length = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return length;
}

// A response appends to the part file only when it answers the range that was asked for.
bool continues_at(const std::optional<std::string>& content_range, uint64_t resume_point) {
  return content_range && is_header_text(*content_range) &&
         content_range->starts_with("bytes " + std::to_string(resume_point) + "-");
}

// Moves the verified part file to the destination, left to the batch, or flushed first (unless
// `flushed` already) and then its name and those of the folders made for it.
Status move_into_place(const Target& target, bool flushed) {
  const bool own_flush = target.batch == nullptr && target.flush;
  if (own_flush && !flushed) TOLM_TRY(target.files.sync_file(target.part));
  TOLM_TRY(target.files.rename(target.part, target.destination));
  if (target.batch != nullptr) target.batch->add(target.destination);
  if (!own_flush) return ok_status();
  for (fs::path folder = target.destination.parent_path();; folder = folder.parent_path()) {
    TOLM_TRY(target.files.sync_folder(folder));
    if (folder == target.settled || !folder.has_relative_path()) return ok_status();
  }
}

// The nearest folder at or above `folder` that exists.
fs::path existing_folder(fs::path folder) {
  std::error_code error;
  while (folder.has_relative_path() && !fs::exists(fs::symlink_status(folder, error))) folder = folder.parent_path();
  return folder;
}

// Checks a finished part file and moves it into place.
Status finish(const Target& target, uint64_t total) {
  if (target.size != 0 && total != target.size) {
    (void)target.files.remove(target.part);
    return fail(kVerificationFailed);
  }
  TOLM_ASSIGN_OR_RETURN(const std::string digest, storage::hash_file(target.part, target.algorithm));
  if (!digest_matches(digest, target.digest)) {
    (void)target.files.remove(target.part);
    return fail(kVerificationFailed);
  }
  return move_into_place(target, true);
}

// One request and its body into the part file; `block` is the call's one read buffer.
Status attempt(const HttpsClient& client, const Target& target, std::vector<char>& block) {
  const uint64_t resume_point = existing_length(target.part).value_or(0);
  Request request;
  if (resume_point > 0) request.range_from = resume_point;
  if (!target.redirect_hosts.empty()) {
    request.redirect_policy = [hosts = target.redirect_hosts](const Url& to, const std::vector<std::string>&) {
      return is_plain_https_on(to, hosts) ? ok_status() : Status(fail(kDisallowedRedirect, FailureKind::kHostRefused));
    };
  }
  Result<Response> response = client.send(target.url, request);
  if (!response.ok()) {
    if (response.kind() == FailureKind::kHostRefused) return fail(kHostNotAllowed, FailureKind::kHostRefused);
    return fail(kDownloadConnectionFailed);
  }
  const uint16_t status = response->status();
  if (status == 416) {
    if (existing_length(target.part)) TOLM_TRY(target.files.remove(target.part));
    return fail(kResumePointExpired);
  }
  if (status >= 400 && status <= 599) {
    return fail("Download server rejected the request (HTTP " + std::to_string(status) +
                "). Retry when the service is available.");
  }
  const bool append =
      resume_point > 0 && status == 206 && continues_at(response->header("content-range"), resume_point);
  using platform::OutputFile;
  TOLM_ASSIGN_OR_RETURN(
      const std::unique_ptr<platform::FileWriter> file,
      target.files.open_output(target.part, append ? OutputFile::Mode::kAppend : OutputFile::Mode::kTruncate));
  if (append) target.report(resume_point);
  uint64_t total = append ? resume_point : 0;
  for (;;) {
    if (target.cancel.load()) return fail(kDownloadCancelled);
    const Result<size_t> n = response->read(block.data(), block.size());
    if (!n.ok()) return fail(kDownloadInterrupted);
    if (*n == 0) break;
    total += *n;
    if (total > target.cap || (target.size != 0 && total > target.size)) return fail(kDownloadTooLarge);
    TOLM_TRY(file->write(std::string_view(block.data(), *n)));
    target.report(*n);
  }
  if (target.batch != nullptr) {
    // Only a head start for the batch's flush, which reports any failure of the write-back.
    (void)file->start_write_back();
  } else if (target.flush) {
    TOLM_TRY(file->sync());
  }
  TOLM_TRY(file->close());
  return finish(target, total);
}

// What a part file left from earlier means before the first request: moved into place when it
// verifies, deleted when it cannot be resumed, else kept as the resume point. Ok with `done`
// set when the destination is in place.
Status settle_part_file(const Target& target, bool& done) {
  const std::optional<uint64_t> length = existing_length(target.part);
  if (!length) return ok_status();
  if (target.size == 0 || *length == target.size) {
    TOLM_ASSIGN_OR_RETURN(const std::string digest, storage::hash_file(target.part, target.algorithm));
    if (digest_matches(digest, target.digest)) {
      if (target.cancel.load()) return fail(kDownloadCancelled);
      // Left by an earlier attempt that never flushed it.
      TOLM_TRY(move_into_place(target, false));
      target.report(*length);
      done = true;
      return ok_status();
    }
    if (target.size == 0) return ok_status();
  }
  if (*length >= target.size) return target.files.remove(target.part);
  return ok_status();
}

}  // namespace

Result<DigestKind> parse_digest_kind(std::string_view text) {
  if (text == "sha1") return DigestKind::kSha1;
  if (text == "sha256") return DigestKind::kSha256;
  if (text == "sha512") return DigestKind::kSha512;
  return fail(kUnknownDigestKind);
}

std::string_view digest_kind_name(DigestKind kind) {
  switch (kind) {
    case DigestKind::kSha1:
      break;
    case DigestKind::kSha256:
      return "sha256";
    case DigestKind::kSha512:
      return "sha512";
  }
  return "sha1";
}

fs::path part_file_path(const fs::path& destination) {
  fs::path part = destination;
  part.replace_extension("tolm-part");
  return part;
}

Status download_verified(SharedClient& shared, platform::FileSystem& files, const storage::LinkGuard& links,
                         const DownloadRequest& request, const std::atomic<bool>& cancel,
                         const DownloadProgress& progress) {
  const fs::path& destination = request.destination;
  const std::string_view expected_digest = request.digest;
  const std::string_view algorithm = digest_kind_name(request.kind);
  const uint64_t expected_size = request.size;
  const Result<Url> url = Url::parse(request.url);
  if (expected_digest.empty() || !url.ok() || !is_allowed_download_url(*url)) return fail(kNoTrustedOrigin);
  TOLM_TRY(storage::refuse_links(links, destination));

  std::error_code ec;
  if (fs::exists(destination, ec)) {
    // A known size that the file misses is enough to know it must be replaced.
    const std::optional<uint64_t> length = existing_length(destination);
    if (expected_size == 0 || !length || *length == expected_size) {
      TOLM_ASSIGN_OR_RETURN(const std::string digest, storage::hash_file(destination, algorithm));
      if (digest_matches(digest, expected_digest)) {
        if (progress) progress(expected_size);
        return ok_status();
      }
    }
  }

  const fs::path settled = existing_folder(destination.parent_path());
  TOLM_TRY(files.create_folders(destination.parent_path()));
  const fs::path part = part_file_path(destination);
  TOLM_TRY(storage::refuse_links(links, part));
  const uint64_t cap = std::min(request.size_cap, kLargestDownload);
  const Target target{
      files, *url,   destination, part,          expected_digest,     algorithm, expected_size,
      cap,   cancel, progress,    request.flush, request.flush_batch, settled,   request.redirect_hosts};
  std::vector<char> block(kReadBlock);
  for (int number = 1;; ++number) {
    if (cancel.load()) return fail(kDownloadCancelled);
    // Each attempt first settles what the one before left: a complete, verified part file whose
    // move into place failed is moved again, not asked for past its end and fetched anew.
    bool done = false;
    Status result = settle_part_file(target, done);
    if (result.ok() && done) return result;
    if (result.ok()) {
      TOLM_ASSIGN_OR_RETURN(const HttpsClient client, build_https_client(shared));
      result = attempt(client, target, block);
      if (result.ok()) return result;
    }
    // A refused host is refused again however often it is asked for.
    if (number == kAttempts || cancel.load() || result.kind() == FailureKind::kHostRefused) return result;
    shared.sleeper().sleep_for(kFirstAttemptWait * (1 << (number - 1)));
  }
}

}  // namespace tolm::network
