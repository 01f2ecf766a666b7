// The shell's path service: the folders of this user in which the application keeps its own files.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace tolm::lib {

// $XDG_DATA_HOME (else ~/.local/share) joined with the application's identifier. Only an
// absolute XDG_DATA_HOME counts. Fails with "The local application data folder could not be
// found." when neither names an absolute folder.
Result<std::filesystem::path> local_data_folder();
// The same below $XDG_CACHE_HOME (else ~/.cache).
Result<std::filesystem::path> local_cache_folder();

}  // namespace tolm::lib
