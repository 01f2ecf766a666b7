// The start-up of the program's state, without the window and the tray: what the setup hook does
// between the shell's path service and the registration of Core. The program's setup hook and
// the test harness both call it, so the harness starts exactly as the program does.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "model/core.h"
#include "model/data_dir.h"
#include "model/records.h"
#include "platform/file_system.h"
#include "platform/shell.h"

namespace tolm::lib {

struct StartedCore {
  std::filesystem::path base_folder;  // the local data folder that may hold the relocation pointer
  std::shared_ptr<model::Core> core;
};

// In order: the local data folder from `folders`; the data directory resolve_data_dir gives for
// it, the root from which links are looked for; its folder layout; state.json (a missing file is the
// empty library; a newer schema or an unreadable or invalid file ends the start with its
// message); the selection repaired in memory; Core around `shell` and `files`; the folder renames of the
// games without a stored folder (failures skipped); then every game's folder layout, whose first
// failure ends the start (a folder name no game may have, or one that cannot be created), while
// links the player made in a game's folder, or that folder itself as a link, are left as they
// stand for the ops that write there to refuse. Writes nothing itself but what the renames save. Main thread, once,
// before any request is served.
Result<StartedCore> setup_core(const model::FolderVariables& folders, std::shared_ptr<platform::Shell> shell,
                               std::shared_ptr<platform::FileSystem> files);

// A selection that names no game (account) of the library falls back to the first one, or to
// none when there is none. Only exact ids count.
void repair_selection(model::Data& data);

}  // namespace tolm::lib
