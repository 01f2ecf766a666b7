// Small text files read from folders the program does not own (other launchers' instances).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "storage/path_safety.h"

namespace tolm::storage {

inline constexpr uintmax_t kTextReadCap = 1'048'576;

// The content of a regular UTF-8 text file of at most 1 MiB that no link leads to (refuse_links
// with `links`), or nothing: never a message. A larger file is not read at all.
std::optional<std::string> read_text_capped(const LinkGuard& links, const std::filesystem::path& path);

}  // namespace tolm::storage
