// Putting a freshly filled folder in the place of the one in use, so that readers of that place
// see the old tree or the new one, never a mixture.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/file_system.h"

namespace tolm::engine {

// Moves `target` aside (when it exists), renames `fresh` to `target` and removes the old tree,
// every change through `files`. Fails with the system's text; after a failure `fresh` is removed
// and the old tree is at `target` again (left beside it as "<target>.tolm-old" only when moving
// it back fails too).
Status swap_in_folder(platform::FileSystem& files, const std::filesystem::path& fresh,
                      const std::filesystem::path& target);

}  // namespace tolm::engine
