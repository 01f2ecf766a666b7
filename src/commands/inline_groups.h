// The dispatcher's own handlers in three groups, which inline_handlers merges into one table.
#pragma once

#include "commands/handlers.h"

namespace tolm::commands {

// selectGame, createGame, gameSettings, deleteGame, preferences, selectAccount, content,
// toggleContent, removeContent, backups, migrateInstance.
HandlerTable library_handlers();

// cancel, restart, trayStatus, setCloseToTray, setTheme, the three launcher window ops, openLink,
// openFolder, openSpotify, openMusicApp.
HandlerTable shell_handlers();

// reportPreview, exportReport, reports, crashDiagnosis, dismissCrash, log, plan, fabricLoaders,
// quiltLoaders, serverPing, doctor, applyImport, migrateStorage.
HandlerTable report_handlers();

}  // namespace tolm::commands
