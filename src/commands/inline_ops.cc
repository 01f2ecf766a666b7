#include "commands/handlers.h"
#include "platform/not_built.h"

namespace tolm::commands {
namespace {

Result<nlohmann::json> not_built_yet(const Request&) { return not_built(); }

}  // namespace

const HandlerTable& inline_handlers() {
  static const HandlerTable table = {
      // The library, its selections and a game's files.
      {"selectGame", not_built_yet},
      {"createGame", not_built_yet},
      {"gameSettings", not_built_yet},
      {"deleteGame", not_built_yet},
      {"preferences", not_built_yet},
      {"selectAccount", not_built_yet},
      {"content", not_built_yet},
      {"toggleContent", not_built_yet},
      {"removeContent", not_built_yet},
      {"backups", not_built_yet},
      {"migrateInstance", not_built_yet},
      // The window, links and the shell.
      {"cancel", not_built_yet},
      {"restart", not_built_yet},
      {"trayStatus", not_built_yet},
      {"setCloseToTray", not_built_yet},
      {"setTheme", not_built_yet},
      {"launcherHide", not_built_yet},
      {"launcherRestore", not_built_yet},
      {"launcherMinimize", not_built_yet},
      {"openLink", not_built_yet},
      {"openFolder", not_built_yet},
      {"openSpotify", not_built_yet},
      {"openMusicApp", not_built_yet},
      // Reports, crash files, logs and the glue in front of services and starters.
      {"reportPreview", not_built_yet},
      {"exportReport", not_built_yet},
      {"reports", not_built_yet},
      {"crashDiagnosis", not_built_yet},
      {"dismissCrash", not_built_yet},
      {"log", not_built_yet},
      {"plan", not_built_yet},
      {"fabricLoaders", not_built_yet},
      {"quiltLoaders", not_built_yet},
      {"serverPing", not_built_yet},
      {"doctor", not_built_yet},
      {"applyImport", not_built_yet},
      {"migrateStorage", not_built_yet},
  };
  return table;
}

}  // namespace tolm::commands
