#include <optional>
#include <string>
#include <vector>

#include "accounts/account_library.h"
#include "catalog/catalog.h"
#include "commands/arguments.h"
#include "commands/content_run.h"
#include "commands/handlers.h"
#include "commands/messages.h"
#include "commands/replies.h"
#include "commands/snapshot.h"
#include "commands/starters.h"
#include "content/content.h"
#include "diagnostics/diagnostics.h"
#include "engine/engine.h"
#include "imports/imports.h"
#include "launchers/launchers.h"
#include "maintenance/maintenance.h"
#include "model/library.h"
#include "musiclinks/musiclinks.h"
#include "news/news.h"
#include "servers/servers.h"
#include "skins/skins.h"

namespace tolm::commands {
namespace {

Reply answer_list(const Result<std::vector<std::string>>& list) {
  if (!list.ok()) return list.failure();
  return nlohmann::json(list.value());
}

// State and storage, and the shell.

Reply storage_usage(const Request& r) { return maintenance::storage_usage(r.core->data_dir); }
Reply snapshot(const Request& r) { return build_snapshot(*r.core, r.context); }
Reply clean_cache(const Request& r) { return start_clean_cache(r.context.launch_thread, r.core); }

// Versions, installation and launch.

Reply versions(const Request& r) { return catalog::list_versions(*r.core); }

Reply fabric(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  return catalog::fabric_loaders(*r.core, version);
}

Reply quilt(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string version, require_str_arg(r.args, "version"));
  return catalog::quilt_loaders(*r.core, version);
}

Reply fabric_games(const Request& r) { return answer_list(catalog::fabric_game_versions(*r.core)); }
Reply quilt_games(const Request& r) { return answer_list(catalog::quilt_game_versions(*r.core)); }

Reply install(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  return start_install(r.context.launch_thread, r.core, id);
}

Reply launch(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_TRY(model::find_game(*r.core, id));
  const std::optional<std::string> server = optional_str_arg(r.args, "server");
  if (!server || server->empty()) return start_launch(r.context.launch_thread, r.core, id, std::nullopt);
  TOLM_ASSIGN_OR_RETURN(const servers::ServerAddress address, servers::parse_server_address(*server));
  return start_launch(r.context.launch_thread, r.core, id, engine::JoinServer{address.host, address.port});
}

Reply stop(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_true(engine::stop_game(*r.core, id));
}

Reply duplicate(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return start_duplicate(r.context.launch_thread, r.core, id);
}

// Accounts and skins.

Reply sign_in(const Request& r) { return start_sign_in(r.context.launch_thread, r.core); }

// The new account itself is not the answer: the page reads it from the snapshot.
Reply offline_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string name, require_str_arg(r.args, "name"));
  const Result<model::Account> created = accounts::create_offline_account(*r.core, name);
  return answer_snapshot(r, created.ok() ? ok_status() : Status(created.failure()));
}

Reply remove_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_snapshot(r, accounts::remove_account(*r.core, *r.context.credentials, id));
}

Reply account_skin(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return skins::account_skin(*r.core, id);
}

Reply skin_studio(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<nlohmann::json> look, skins::read_skin_look(*r.core));
  return look.value_or(nullptr);
}

Reply skin_save(const Request& r) { return skins::save_skin_look(*r.core, r.args); }
Reply skin_sync(const Request& r) { return answer_true(skins::sync_skin_packs(*r.core)); }
Reply skin_apply(const Request& r) { return skins::upload_skin(*r.core, r.args); }

Reply cape_apply(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return skins::apply_cape(*r.core, id);
}

Reply skin_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  return skins::import_skin_file(path);
}

Reply skin_online(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string input, require_str_arg(r.args, "input"));
  return skins::lookup_player_skin(input);
}

Reply skin_wardrobe(const Request& r) { return skins::load_wardrobe(*r.core); }

// Content and discovery.

Reply discover_categories(const Request& r) { return content::content_categories(r.args); }
Reply discover_search(const Request& r) { return content::search_content(*r.core, r.args); }
Reply discover_project(const Request& r) { return content::project_details(r.args); }
Reply discover_versions(const Request& r) { return content::content_versions(*r.core, r.args); }
Reply discover_plan(const Request& r) { return content::content_install_plan(*r.core, r.args); }

Reply discover_content_run(const Request& r) {
  return run_content_operation(*r.core, r.args, [&] { return route_discover_operation(r.op, *r.core, r.args); });
}

Reply discover_updates(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string game_id, require_str_arg(r.args, "gameId"));
  return content::find_content_updates(*r.core, game_id);
}

Reply discover_installed(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string game_id, require_str_arg(r.args, "gameId"));
  return content::content_manifest_items(*r.core, game_id);
}

content::ContentServices content_services(const Request& r) {
  return {*r.context.http, *r.context.credentials, r.context.build_config};
}

Reply discover_providers(const Request& r) { return content::content_providers(content_services(r)); }

Reply set_curseforge_key(const Request& r) {
  return content::set_curseforge_key(content_services(r), optional_str_arg(r.args, "key").value_or(""));
}

// Imports and migration.

Reply classify_drop(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string source, require_str_arg(r.args, "source"));
  return imports::classify_drop(*r.core, source);
}

Reply inspect_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string source, require_str_arg(r.args, "source"));
  return imports::inspect_import(*r.core, id, source);
}

Reply modrinth(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  return imports::import_modrinth_link(*r.core, id, url);
}

Reply backup(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return start_backup(r.context.launch_thread, r.core, id);
}

Reply restore(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  TOLM_ASSIGN_OR_RETURN(const std::string backup_id, require_str_arg(r.args, "backup"));
  return start_restore(r.context.launch_thread, r.core, id, backup_id);
}

Reply migration_scan(const Request& r) { return launchers::discover_instances(optional_str_arg(r.args, "folder")); }

// Diagnostics.

Reply known_issues(const Request& r) { return diagnostics::load_known_issues(*r.core); }

// The feed comes first: its failure is the answer even when the message is missing.
Reply match_issue(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const nlohmann::json feed, diagnostics::load_known_issues(*r.core));
  TOLM_ASSIGN_OR_RETURN(const std::string message, require_str_arg(r.args, "message"));
  return diagnostics::match_known_issues(feed, message);
}

Reply verify_app(const Request&) { return diagnostics::verify_app(); }

// News, servers and music.

Reply official_news(const Request& r) { return news::fetch_official_news(*r.core); }
Reply news_feed(const Request& r) { return news::build_news_feed(*r.core); }

Reply patch_notes(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  return news::fetch_patch_notes(*r.core, path);
}

Reply servers_list(const Request& r) { return servers::list_servers(*r.core); }

Reply server_add(const Request& r) {
  const std::string name = optional_str_arg(r.args, "name").value_or("");
  TOLM_ASSIGN_OR_RETURN(const std::string address, require_str_arg(r.args, "address"));
  return servers::add_server(*r.core, name, address);
}

Reply server_remove(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string address, require_str_arg(r.args, "address"));
  return servers::remove_server(*r.core, address);
}

Reply music_link(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  return musiclinks::resolve_music_link(url);
}

Reply open_music_link(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string url, require_str_arg(r.args, "url"));
  if (!r.core->shell) return fail(kNoDesktopWindow);
  return musiclinks::open_music_link(*r.core, url);
}

Reply media_now(const Request& r) {
  return musiclinks::read_media_session(optional_str_arg(r.args, "prefer").value_or(""));
}

Reply media_control(const Request& r) {
  const std::string prefer = optional_str_arg(r.args, "prefer").value_or("");
  TOLM_ASSIGN_OR_RETURN(const std::string action, require_str_arg(r.args, "action"));
  return musiclinks::control_media_session(prefer, action);
}

}  // namespace

const HandlerTable& routed_handlers() {
  static const HandlerTable table = {
      {"cleanCache", clean_cache},
      {"storageUsage", storage_usage},
      {"snapshot", snapshot},
      {"versions", versions},
      {"fabric", fabric},
      {"quilt", quilt},
      {"fabricGames", fabric_games},
      {"quiltGames", quilt_games},
      {"install", install},
      {"launch", launch},
      {"stop", stop},
      {"duplicate", duplicate},
      {"signIn", sign_in},
      {"offlineAccount", offline_account},
      {"removeAccount", remove_account},
      {"accountSkin", account_skin},
      {"skinStudio", skin_studio},
      {"skinSave", skin_save},
      {"skinSync", skin_sync},
      {"skinApply", skin_apply},
      {"capeApply", cape_apply},
      {"skinImport", skin_import},
      {"skinOnline", skin_online},
      {"skinWardrobe", skin_wardrobe},
      {"discoverCategories", discover_categories},
      {"discoverSearch", discover_search},
      {"discoverProject", discover_project},
      {"discoverVersions", discover_versions},
      {"discoverPlan", discover_plan},
      {"discoverInstall", discover_content_run},
      {"discoverUpdate", discover_content_run},
      {"discoverModpack", discover_content_run},
      {"discoverUpdates", discover_updates},
      {"discoverInstalled", discover_installed},
      {"discoverProviders", discover_providers},
      {"setCurseforgeKey", set_curseforge_key},
      {"classifyDrop", classify_drop},
      {"inspectImport", inspect_import},
      {"modrinth", modrinth},
      {"backup", backup},
      {"restore", restore},
      {"migrationScan", migration_scan},
      {"knownIssues", known_issues},
      {"matchIssue", match_issue},
      {"verifyApp", verify_app},
      {"news", official_news},
      {"newsFeed", news_feed},
      {"patchNotes", patch_notes},
      {"servers", servers_list},
      {"serverAdd", server_add},
      {"serverRemove", server_remove},
      {"musicLink", music_link},
      {"openMusicLink", open_music_link},
      {"mediaNow", media_now},
      {"mediaControl", media_control},
  };
  return table;
}

}  // namespace tolm::commands
