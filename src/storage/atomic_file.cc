#include "storage/atomic_file.h"

#include <system_error>
#include <vector>

#include "base/uuid.h"
#include "platform/posix_file.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

template <class Json>
Result<std::string> dump_pretty(const Json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

template <class Json>
Status save_pretty(platform::FileSystem& files, const LinkGuard& links, const fs::path& target, const Json& value) {
  TOLM_ASSIGN_OR_RETURN(const std::string text, dump_pretty(value));
  return write_file_atomic(files, links, target, text);
}

template <class Json>
Status refresh_pretty(platform::FileSystem& files, const LinkGuard& links, const fs::path& target, const Json& value) {
  TOLM_ASSIGN_OR_RETURN(const std::string text, dump_pretty(value));
  // A link on the way is refused by the write, never read through here.
  if (refuse_links(links, target).ok()) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(target, ec))) {
      const Result<std::string> stored = platform::read_regular_file(target, text.size());
      if (stored.ok() && *stored == text) return ok_status();
    }
  }
  return write_file_atomic(files, links, target, text);
}

}  // namespace

fs::path temporary_path_for(const fs::path& target, std::string_view uuid) {
  const std::string name = target.filename().string();
  const size_t dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return target.parent_path() / (stem + "." + std::string(uuid) + ".tmp");
}

Status write_file_atomic(platform::FileSystem& files, const LinkGuard& links, const fs::path& target,
                         std::string_view bytes) {
  TOLM_TRY(refuse_links(links, target));
  const fs::path parent = target.parent_path();
  if (parent.empty() || !target.has_filename()) return fail("No parent directory");
  TOLM_TRY(files.create_folders(parent));
  // A file the user made private (0600) stays so: the new content takes the old file's mode.
  std::error_code ec;
  const fs::file_status previous = fs::symlink_status(target, ec);
  const fs::path temporary = temporary_path_for(target, new_uuid_v4());
  Status written = files.write_file(temporary, bytes);
  if (written.ok() && !ec && fs::is_regular_file(previous)) {
    written = files.set_permissions(temporary, previous.permissions());
  }
  if (written.ok()) written = files.rename(temporary, target);
  if (!written.ok()) {
    // Each failed attempt would otherwise leave one more file beside the target.
    (void)files.remove(temporary);
    return written;
  }
  // The rename is durable only once the folder's entry is on disk: a caller that goes on to rely
  // on the new content (a record vouching for files) must learn that it may not survive.
  return files.sync_folder(parent);
}

void remove_stale_temporaries(platform::FileSystem& files, const fs::path& target) {
  std::vector<fs::directory_entry> siblings;
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    siblings.push_back(*it);
  }
  remove_stale_temporaries(files, target, siblings);
}

void remove_stale_temporaries(platform::FileSystem& files, const fs::path& target,
                              std::span<const fs::directory_entry> siblings) {
  // temporary_path_for with an empty UUID gives "<stem>..tmp": the name around the UUID.
  const std::string around = temporary_path_for(target, "").filename().string();
  const std::string prefix = around.substr(0, around.size() - 4);
  for (const fs::directory_entry& entry : siblings) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= around.size() || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const std::string_view middle = std::string_view(name).substr(prefix.size(), name.size() - around.size());
    std::error_code type_error;
    if (is_uuid_text(middle) && entry.symlink_status(type_error).type() == fs::file_type::regular) {
      (void)files.remove(entry.path());
    }
  }
}

bool is_writer_temporary_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr size_t kUuidLength = 36;
  // "<stem>" "." "<uuid>" ".tmp"
  if (name.size() < 1 + 1 + kUuidLength + kSuffix.size() || !name.ends_with(kSuffix)) return false;
  const size_t uuid = name.size() - kSuffix.size() - kUuidLength;
  return name[uuid - 1] == '.' && is_uuid_text(name.substr(uuid, kUuidLength));
}

void remove_writer_temporaries(platform::FileSystem& files, const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  remove_writer_temporaries(files, entries);
}

void remove_writer_temporaries(platform::FileSystem& files, std::span<const fs::directory_entry> entries) {
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_error;
    if (is_writer_temporary_name(entry.path().filename().string()) &&
        entry.symlink_status(type_error).type() == fs::file_type::regular) {
      (void)files.remove(entry.path());
    }
  }
}

Result<std::string> pretty_json_text(const nlohmann::json& value) { return dump_pretty(value); }
Result<std::string> pretty_json_text(const nlohmann::ordered_json& value) { return dump_pretty(value); }

Status save_json_pretty(platform::FileSystem& files, const LinkGuard& links, const fs::path& target,
                        const nlohmann::json& value) {
  return save_pretty(files, links, target, value);
}
Status save_json_pretty(platform::FileSystem& files, const LinkGuard& links, const fs::path& target,
                        const nlohmann::ordered_json& value) {
  return save_pretty(files, links, target, value);
}

Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const fs::path& target, const nlohmann::json& value, size_t workers) {
  return commit_record(
      files, written, [&] { return save_pretty(files, links, target, value); }, workers);
}
Status commit_json_record(platform::FileSystem& files, FlushBatch& written, const LinkGuard& links,
                          const fs::path& target, const nlohmann::ordered_json& value, size_t workers) {
  return commit_record(
      files, written, [&] { return save_pretty(files, links, target, value); }, workers);
}

Status refresh_json_pretty(platform::FileSystem& files, const LinkGuard& links, const fs::path& target,
                           const nlohmann::json& value) {
  return refresh_pretty(files, links, target, value);
}

}  // namespace tolm::storage
