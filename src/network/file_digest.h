// The digest of a file on disk, for checking downloads: "sha256" selects SHA-256, "sha512"
// SHA-512, any other text SHA-1; lower-case hexadecimal. Read in blocks of 64 KiB; fails with the
// system's text when the file cannot be opened or read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolm::network {

Result<std::string> file_digest(const std::filesystem::path& path, std::string_view algorithm);

}  // namespace tolm::network
