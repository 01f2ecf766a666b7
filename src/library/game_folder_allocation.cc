/*
 * Makes the folder of a new game by letting the creation itself decide which name is free, and
 * ends its filling by tying the folder's fate to whether the game was listed.
 */
#include "library/game_folder_allocation.h"

#include "base/mutex.h"
#include "game_folders/game_folders.h"
#include "model/library.h"
#include "storage/flush_batch.h"
#include "storage/path_safety.h"

namespace tolm::library {
namespace fs = std::filesystem;

Result<std::string> allocate_game_folder(model::Core& core, std::string_view name, std::string_view version) {
  const MutexLock serial(core.folder_renames);
  const model::DataLayout layout = core.layout();
  TOLM_TRY(storage::refuse_links(core.links, layout.games()));
  TOLM_TRY(core.files->create_folders(layout.games()));
  const std::string wanted = game_folders::game_folder_name(name, version);
  for (size_t i = 1; i <= game_folders::kMaxFolderCandidates; ++i) {
    std::string candidate = game_folders::folder_candidate(wanted, i);
    const fs::path path = layout.game_folder(candidate);
    TOLM_TRY(storage::refuse_links(core.links, path));
    TOLM_ASSIGN_OR_RETURN(const bool made, core.files->create_folder(path));
    // When something already stands at the path, the loop goes on to the next number; an error
    // ends the whole search instead.
    if (made) return candidate;
  }
  return fail(game_folders::kTooManyFolders);
}

Status list_filled_game(model::Core& core, const fs::path& folder, Status filled, storage::FlushBatch& copied,
                        const std::function<void(model::Data&)>& add) {
  // Tells the two failures apart: until `list` has run, no game names the folder and it can go;
  // afterwards the game in memory does.
  bool added = false;
  const auto list = [&] {
    core.state.with(add);
    added = true;
    return model::save_state(core);
  };
  if (filled) filled = storage::commit_record(*core.files, copied, list, storage::kFlushWorkers);
  if (!filled && !added) (void)core.files->remove_tree(folder);
  return filled;
}

}  // namespace tolm::library
