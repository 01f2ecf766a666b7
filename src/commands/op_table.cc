#include "commands/op_table.h"

#include <algorithm>

#include "commands/messages.h"

namespace tolm::commands {
namespace {

constexpr bool kExempt = true;

constexpr OpEntry kOperations[] = {
    // State and storage.
    {"selectGame"},
    {"createGame", false, Guard::kBusy, kBusyCreateOrEdit},
    {"gameSettings", false, Guard::kChange},
    {"deleteGame", false, Guard::kChange},
    {"preferences"},
    {"cleanCache"},
    {"storageUsage", kExempt},
    {"migrateStorage"},
    {"openFolder", kExempt},
    // The shell.
    {"snapshot", kExempt},
    {"cancel"},
    {"restart", kExempt},
    {"trayStatus"},
    {"setCloseToTray"},
    {"setTheme"},
    {"launcherHide"},
    {"launcherRestore"},
    {"launcherMinimize"},
    {"openLink", kExempt},
    // Versions, installation and launch.
    {"versions"},
    {"fabric"},
    {"quilt"},
    {"fabricGames"},
    {"quiltGames"},
    {"fabricLoaders"},
    {"quiltLoaders"},
    {"plan", false, Guard::kReview},
    {"install"},
    {"launch"},
    {"stop"},
    {"doctor", false, Guard::kBusy, kBusyDoctor},
    {"log"},
    {"duplicate"},
    // Accounts and skins.
    {"signIn"},
    {"offlineAccount"},
    {"selectAccount"},
    {"removeAccount", false, Guard::kChange},
    {"accountSkin"},
    {"skinStudio"},
    {"skinSave"},
    {"skinSync"},
    {"skinApply"},
    {"capeApply"},
    {"skinImport"},
    {"skinOnline"},
    {"skinWardrobe"},
    // Content and discovery.
    {"discoverCategories"},
    {"discoverSearch"},
    {"discoverProject"},
    {"discoverVersions"},
    {"discoverPlan"},
    {"discoverInstall"},
    {"discoverUpdate"},
    {"discoverModpack"},
    {"discoverUpdates"},
    {"discoverInstalled"},
    {"discoverProviders"},
    {"setCurseforgeKey"},
    {"content"},
    {"toggleContent", false, Guard::kChange},
    {"removeContent"},
    // Imports and migration.
    {"classifyDrop"},
    {"inspectImport", false, Guard::kReview},
    {"modrinth", false, Guard::kReview},
    {"applyImport"},
    {"backup"},
    {"restore"},
    {"backups"},
    {"migrationScan"},
    {"migrateInstance"},
    // Diagnostics.
    {"reportPreview", kExempt},
    {"exportReport", kExempt},
    {"reports", kExempt},
    {"knownIssues", kExempt},
    {"matchIssue", kExempt},
    {"crashDiagnosis"},
    {"dismissCrash"},
    {"verifyApp"},
    // News, servers and music.
    {"news"},
    {"newsFeed"},
    {"patchNotes"},
    {"servers"},
    {"serverAdd"},
    {"serverRemove"},
    {"serverPing"},
    {"musicLink"},
    {"openMusicLink"},
    {"openSpotify"},
    {"openMusicApp"},
    {"mediaNow"},
    {"mediaControl"},
};

}  // namespace

std::span<const OpEntry> operation_entries() { return kOperations; }

const OpEntry* find_operation(std::string_view name) {
  const auto found = std::find_if(std::begin(kOperations), std::end(kOperations),
                                  [&](const OpEntry& entry) { return entry.name == name; });
  return found == std::end(kOperations) ? nullptr : &*found;
}

}  // namespace tolm::commands
