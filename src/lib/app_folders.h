// The shell's path service: the folders of this user in which the application keeps its own files.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace tolm::lib {

// $XDG_STATE_HOME (else ~/.local/state) joined with the application's identifier. Only an
// absolute XDG_STATE_HOME counts. Fails with "The local application state folder could not be
// found." when neither names an absolute folder. The web view keeps its local storage here, out
// of the data directory, so that a storage relocation never copies files the web view is writing.
Result<std::filesystem::path> local_state_folder();
// The same below $XDG_CACHE_HOME (else ~/.cache).
Result<std::filesystem::path> local_cache_folder();

}  // namespace tolm::lib
