// Choosing and making the folder of a new game in one step, and listing the game once the
// files copied into it are on the disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/thread_annotations.h"
#include "model/core.h"
#include "storage/flush_batch.h"

namespace tolm::library {

// Makes the folder of a new game under games/ and gives its name: the first of "<wanted>",
// "<wanted> (2)" ... "<wanted> (9999)" (game_folder_name of the name and version) at which
// nothing exists. The choice and the making happen together under Core.folder_renames, and a
// name is taken only by making its folder, so two calls at once (or a call and a folder rename)
// never end with one folder. games/ is made first when it is missing; each candidate passes
// refuse_links first. Fails with kTooManyFolders, refuse_links's text or the system's text.
// Blocking; any thread.
Result<std::string> allocate_game_folder(model::Core& core, std::string_view name, std::string_view version)
    TOLM_EXCLUDES(core.folder_renames);

// The end of a new game whose folder `folder` (from allocate_game_folder) was filled with copies:
// `filled` is how the filling ended and `copied` holds the copies. Once they are on the disk
// (storage::commit_record), `add` puts the game into the library, under the lock on the state,
// and the library is saved. A failed filling or flush removes the folder again and adds nothing;
// a failed save keeps the game in memory, and so its folder, for the next save to write. Answers
// the first failure. Blocking; any thread.
Status list_filled_game(model::Core& core, const std::filesystem::path& folder, Status filled,
                        storage::FlushBatch& copied, const std::function<void(model::Data&)>& add);

}  // namespace tolm::library
