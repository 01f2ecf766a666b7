/*
 * Keeps each game's skin pack in step with the saved look: saving writes the look file first, then
 * rebuilds the packs, and every rebuild reads that file again rather than taking the look in
 * memory. So the write must come before the sync, and a failed write returns before any pack is
 * touched.
 */
#include "skins/skins.h"

#include <string>
#include <vector>

#include "model/library.h"

namespace tolm::skins {

Result<std::optional<nlohmann::json>> read_skin_look(const Skins&, model::Core& core) {
  return read_skin_look_file(core.data_dir);
}

Result<nlohmann::json> save_skin_look(const Skins& skins, model::Core& core, const nlohmann::json& args) {
  TOLM_ASSIGN_OR_RETURN(nlohmann::json look, write_skin_look(*core.files, core.data_dir, args));
  (void)sync_skin_packs(skins, core);
  return look;
}

Status build_skin_pack(const Skins& skins, model::Core& core, std::string_view game_id) {
  TOLM_ASSIGN_OR_RETURN(const std::optional<nlohmann::json> look, read_skin_look(skins, core));
  if (!look || !look->is_object()) return ok_status();
  const auto skin = look->find("skin");
  if (skin == look->end() || !skin->is_string()) return ok_status();
  TOLM_ASSIGN_OR_RETURN(const std::string png, decode_png_data_url(skin->get_ref<const std::string&>()));
  TOLM_ASSIGN_OR_RETURN(const std::filesystem::path folder, model::game_folder(core, game_id));
  // Looked up for the version alone; a failed lookup passes an empty version on and the pack is
  // still built.
  const Result<model::Game> game = model::find_game(core, game_id);
  const auto cape = look->find("cape");
  install_skin_pack(*core.files, core.data_dir, folder, game.ok() ? game->version : std::string(), png,
                    cape != look->end() && cape->is_boolean() && cape->get<bool>());
  return ok_status();
}

Status sync_skin_packs(const Skins& skins, model::Core& core) {
  // Ids are copied out because each build reads and writes files, which must not happen under the
  // state lock.
  const std::vector<std::string> ids = core.state.with([](const model::Data& data) {
    std::vector<std::string> copied;
    for (const model::Game& game : data.games) copied.push_back(game.id);
    return copied;
  });
  for (const std::string& id : ids) (void)build_skin_pack(skins, core, id);
  return ok_status();
}

}  // namespace tolm::skins
