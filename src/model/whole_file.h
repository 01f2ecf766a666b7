// Reading one of the program's own small files whole, with the system's text when that fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tolm::model {

// The largest file read_whole_file reads (64 MiB): far above any state, pointer, receipt or report
// the program writes, and small enough that a hostile file cannot take the machine's memory.
inline constexpr uint64_t kWholeFileCap = 64ull << 20;

// The file's bytes. Fails with the system's text ("No such file or directory (os error 2)",
// "Is a directory (os error 21)"), with "Unsupported file type." for a FIFO, socket or device
// (never waiting on it) and with "File exceeds size limit." above kWholeFileCap. Links are
// followed. Any thread may call it.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tolm::model
