// Reading one of the program's own small files whole, with the system's text when that fails.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace tolm::model {

// The file's bytes. Fails with the system's text ("No such file or directory (os error 2)",
// "Is a directory (os error 21)"). Links are followed. Any thread may call it.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tolm::model
