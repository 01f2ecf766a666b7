#include "storage/text_files.h"

#include <fstream>
#include <system_error>

#include "base/utf8.h"
#include "storage/path_safety.h"

namespace tolm::storage {
namespace fs = std::filesystem;

std::optional<std::string> read_text_capped(const LinkGuard& links, const fs::path& path) {
  if (!refuse_links(links, path).ok()) return std::nullopt;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kTextReadCap) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read at most one byte past the cap, in case the file grew after its size was read.
  std::string text(static_cast<size_t>(kTextReadCap + 1), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kTextReadCap || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace tolm::storage
