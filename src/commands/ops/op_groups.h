// The rows of each subsystem's ops, as its file under ops/ defines them; operation_rows joins
// them in this order.
#pragma once

#include <span>

#include "commands/op_table.h"

namespace tolm::commands {

// selectGame, createGame, gameSettings, deleteGame, preferences, cleanCache, storageUsage,
// migrateStorage, openFolder.
std::span<const OpRow> state_ops();
// snapshot, cancel, restart, trayStatus, setCloseToTray, setTheme, launcherHide, launcherRestore,
// launcherMinimize, openLink.
std::span<const OpRow> shell_ops();
// versions, fabric, quilt, fabricGames, quiltGames, fabricLoaders, quiltLoaders, plan, install,
// launch, stop, doctor, log, duplicate.
std::span<const OpRow> game_ops();
// signIn, offlineAccount, selectAccount, removeAccount and the skin ops.
std::span<const OpRow> account_ops();
// The discovery ops, setCurseforgeKey, content, toggleContent, removeContent.
std::span<const OpRow> content_ops();
// classifyDrop, inspectImport, modrinth, applyImport, backup, restore, backups, migrationScan,
// migrateInstance.
std::span<const OpRow> import_ops();
// reportPreview, exportReport, reports, knownIssues, matchIssue, crashDiagnosis, dismissCrash,
// verifyApp.
std::span<const OpRow> diagnostics_ops();
// The news, server and music ops.
std::span<const OpRow> community_ops();

}  // namespace tolm::commands
