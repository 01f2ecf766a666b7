#include "lib/setup_core.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "game_folders/game_folders.h"
#include "imports/imports.h"
#include "maintenance/maintenance.h"
#include "model/library.h"
#include "model/state_file.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::lib {
namespace fs = std::filesystem;
namespace {

template <class Record>
void repair(std::optional<std::string>& selected, const std::vector<Record>& records) {
  const bool found = selected && std::any_of(records.begin(), records.end(),
                                             [&](const Record& record) { return record.id == *selected; });
  if (found) return;
  selected = records.empty() ? std::nullopt : std::optional<std::string>(records.front().id);
}

// A failure of one game's record at start, named so that the user can find it: which game and
// which file hold it.
Failure game_failure(model::Core& core, const std::string& id, const std::string& message) {
  const std::string name = core.state.with([&](const model::Data& data) {
    for (const model::Game& game : data.games) {
      if (game.id == id) return game.name;
    }
    return std::string();
  });
  return fail("The game \"" + name + "\" (" + id + ") in " + core.layout().state_file().string() +
              " cannot be used: " + message);
}

}  // namespace

void repair_selection(model::Data& data) {
  repair(data.selected_game, data.games);
  repair(data.selected_account, data.accounts);
}

Result<StartedCore> setup_core(const model::FolderVariables& folders, std::shared_ptr<platform::Shell> shell,
                               std::shared_ptr<platform::FileSystem> files) {
  TOLM_ASSIGN_OR_RETURN(fs::path base, model::local_data_folder(folders));
  TOLM_ASSIGN_OR_RETURN(const fs::path data_dir, model::resolve_data_dir(base, folders));
  TOLM_TRY(model::ensure_data_layout(*files, storage::LinkGuard(data_dir), data_dir));
  TOLM_ASSIGN_OR_RETURN(model::Data library, model::load_state(data_dir));
  repair_selection(library);
  auto core = std::make_shared<model::Core>(data_dir, std::move(library), std::move(shell), std::move(files));
  // What a killed process left behind. Only this process writes the data directory once it runs,
  // and nothing runs yet, so none of it is still being written.
  storage::remove_writer_temporaries(*core->files, core->data_dir);
  storage::remove_writer_temporaries(*core->files, core->layout().reports());
  (void)maintenance::remove_content_staging(*core);
  // A game whose id no op accepts would be listed but could never be played, edited or deleted;
  // it is named before anything, its folder's name included, is changed.
  const std::vector<model::Game> stored = core->state.with([](const model::Data& data) { return data.games; });
  for (const model::Game& game : stored) {
    if (!model::parses_as_uuid(game.id)) return game_failure(*core, game.id, model::kInvalidGameId);
  }
  // Folder renames that fail are skipped, and so is a failed save: the library in memory keeps
  // its folders unset and the next start tries again.
  (void)game_folders::name_game_folders(*core);
  // One copy of the records, each resolved as it stands, instead of a search by id per game.
  const std::vector<model::Game> games = core->state.with([](const model::Data& data) { return data.games; });
  for (const model::Game& game : games) {
    const Result<fs::path> folder = model::game_folder_path(*core, game);
    if (!folder.ok()) return game_failure(*core, game.id, folder.error());
    // A game folder the player linked (moved to another disk) is theirs: nothing is created
    // through it, and every op that would write into it refuses it then.
    if (!storage::refuse_links(core->links, *folder).ok()) continue;
    // The one listing of the folder that the layout looks at serves the leftovers' search too.
    const Result<std::vector<fs::directory_entry>> listed =
        model::ensure_game_layout_listed(*core->files, core->links, *folder);
    if (!listed.ok()) return game_failure(*core, game.id, listed.error());
    storage::remove_writer_temporaries(*core->files, *listed);
    imports::remove_game_leftovers(*core, *folder, *listed);
    storage::remove_writer_temporaries(*core->files, model::GameLayout(*folder).logs());
  }
  imports::remove_backup_leftovers(*core);
  return StartedCore{std::move(base), std::move(core)};
}

}  // namespace tolm::lib
