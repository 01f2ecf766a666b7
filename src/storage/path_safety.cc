#include "storage/path_safety.h"

#include <system_error>

#include "platform/utf8.h"

namespace tolm::storage {
namespace fs = std::filesystem;
namespace {

bool is_link(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::is_symlink(status);
}

// True when `path` is `root` or lies lexically below it; `rest` receives the part below.
bool split_under(const fs::path& path, const fs::path& root, fs::path& rest) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  rest.clear();
  for (; p != path.end(); ++p) rest /= *p;
  return true;
}

bool reserved_stem(std::string_view piece) {
  const size_t dot = piece.find('.');
  const std::string stem = ascii_upper(piece.substr(0, dot));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

Status refuse_links(const LinkGuard& links, const fs::path& path) {
  fs::path rest;
  if (!split_under(path.lexically_normal(), links.root(), rest)) {
    return is_link(path) ? Status(fail(kLinksRefused)) : ok_status();
  }
  fs::path current = links.root();
  if (is_link(current)) return fail(kLinksRefused);
  for (const fs::path& part : rest) {
    current /= part;
    if (is_link(current)) return fail(kLinksRefused);
  }
  return ok_status();
}

Result<fs::path> safe_relative_path(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) {
    if (c == '\\') c = '/';
  }
  if (copy.empty() || copy.front() == '/' || copy.find(':') != std::string::npos ||
      copy.find('\0') != std::string::npos) {
    return fail("Unsafe file path.");
  }
  fs::path result;
  size_t start = 0;
  while (start <= copy.size()) {
    size_t end = copy.find('/', start);
    if (end == std::string::npos) end = copy.size();
    const std::string_view piece = std::string_view(copy).substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == "." || piece == "..") return fail("Unsafe archive path.");
    if (piece.back() == ' ' || piece.back() == '.') return fail("Unsafe archive path.");
    for (const char c : piece) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
        return fail("Unsafe archive path.");
      }
    }
    if (reserved_stem(piece)) return fail("Reserved Windows filename.");
    result /= fs::path(std::string(piece));
  }
  if (result.empty()) return fail("Unsafe file path.");
  return result;
}

}  // namespace tolm::storage
