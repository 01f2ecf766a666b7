#include "library/files.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "model/whole_file.h"
#include "platform/json_reader.h"
#include "platform/os_error.h"

namespace tolm::library::files {
namespace fs = std::filesystem;

bool exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

Result<bool> make_folder(const fs::path& path) {
  std::error_code ec;
  const bool made = fs::create_directory(path, ec);
  if (ec == std::errc::file_exists) return false;
  if (ec) return fail(os_error_text(ec));
  return made;
}

Status make_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return ok_status();
}

Status move(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(os_error_text(ec));
  return ok_status();
}

Result<platform::RenameOutcome> move_no_replace(const fs::path& from, const fs::path& to) {
  return platform::move_without_replacing(from, to);
}

void remove_file(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::vector<fs::path> folder_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  return entries;
}

std::optional<nlohmann::json> read_json_file(const fs::path& path) {
  const Result<std::string> text = model::read_whole_file(path);
  if (!text.ok()) return std::nullopt;
  return platform::parse_json(*text);
}

std::string read_file_tail(const fs::path& path, uint64_t max_bytes) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  const std::streamoff size = file.tellg();
  if (size <= 0) return "";
  const auto length = static_cast<std::streamoff>(std::min<uint64_t>(static_cast<uint64_t>(size), max_bytes));
  if (!file.seekg(size - length)) return "";
  std::string bytes(static_cast<size_t>(length), '\0');
  file.read(bytes.data(), length);
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

}  // namespace tolm::library::files
