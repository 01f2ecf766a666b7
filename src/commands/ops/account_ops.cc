// Accounts and skins: signing in, offline profiles, the selected and removed accounts, and the
// skin studio, uploads, capes and wardrobe.
#include <optional>
#include <string>

#include "accounts/account_library.h"
#include "commands/arguments.h"
#include "commands/ops/op_groups.h"
#include "commands/replies.h"
#include "commands/starters.h"
#include "library/games.h"
#include "skins/skins.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

Reply sign_in(const Request& r) { return start_sign_in(r.context, r.core); }

// The new account itself is not the answer: the page reads it from the snapshot.
Reply offline_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string name, require_str_arg(r.args, "name"));
  const Result<model::Account> created = accounts::create_offline_account(*r.core, name);
  return answer_snapshot(r, created.ok() ? ok_status() : Status(created.failure()));
}

Reply select_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_snapshot(r, library::select_account(*r.core, id));
}

Reply remove_account(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return answer_snapshot(r, accounts::remove_account(r.services().accounts, *r.core, id));
}

Reply account_skin(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return skins::account_skin(r.services().skins, *r.core, id);
}

Reply skin_studio(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<json> look, skins::read_skin_look(r.services().skins, *r.core));
  return look.value_or(nullptr);
}

Reply skin_save(const Request& r) { return skins::save_skin_look(r.services().skins, *r.core, r.args); }
Reply skin_sync(const Request& r) { return answer_true(skins::sync_skin_packs(r.services().skins, *r.core)); }
Reply skin_apply(const Request& r) {
  return skins::upload_skin(r.services().skins, r.services().accounts, *r.core, r.args, r.context.build_config());
}

Reply cape_apply(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string id, require_str_arg(r.args, "id"));
  return skins::apply_cape(r.services().skins, r.services().accounts, *r.core, id, r.context.build_config());
}

Reply skin_import(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string path, require_str_arg(r.args, "path"));
  return skins::import_skin_file(r.services().skins, path);
}

Reply skin_online(const Request& r) {
  TOLM_ASSIGN_OR_RETURN(const std::string input, require_str_arg(r.args, "input"));
  return skins::lookup_player_skin(r.services().skins, input);
}

Reply skin_wardrobe(const Request& r) {
  return skins::load_wardrobe(r.services().skins, r.services().accounts, *r.core, r.context.build_config());
}

constexpr OpRow kRows[] = {
    {.name = "signIn", .handler = sign_in},
    {.name = "offlineAccount", .handler = offline_account},
    {.name = "selectAccount", .handler = select_account},
    {.name = "removeAccount", .guard = Guard::kChange, .handler = remove_account},
    {.name = "accountSkin", .handler = account_skin},
    {.name = "skinStudio", .handler = skin_studio},
    {.name = "skinSave", .handler = skin_save},
    {.name = "skinSync", .handler = skin_sync},
    {.name = "skinApply", .handler = skin_apply},
    {.name = "capeApply", .handler = cape_apply},
    {.name = "skinImport", .handler = skin_import},
    {.name = "skinOnline", .handler = skin_online},
    {.name = "skinWardrobe", .handler = skin_wardrobe},
};

}  // namespace

std::span<const OpRow> account_ops() { return kRows; }

}  // namespace tolm::commands
