// Small text files read from folders the program does not own (other launchers' instances).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolm::storage {

inline constexpr uintmax_t kTextReadCap = 1'048'576;

// The content of a regular UTF-8 text file of at most 1 MiB that no link leads to, or nothing:
// never a message. A larger file is not read at all.
std::optional<std::string> read_text_capped(const std::filesystem::path& path);

}  // namespace tolm::storage
