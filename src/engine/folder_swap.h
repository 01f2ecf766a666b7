// Putting a freshly filled folder in the place of the one in use, so that readers of that place
// see the old tree or the new one, never a mixture.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace tolm::engine {

// Moves `target` aside (when it exists), renames `fresh` to `target` and removes the old tree.
// Fails with the system's text; on a failed second rename the old tree is left beside `target`
// under the name "<target>.tolm-old".
Status swap_in_folder(const std::filesystem::path& fresh, const std::filesystem::path& target);

}  // namespace tolm::engine
