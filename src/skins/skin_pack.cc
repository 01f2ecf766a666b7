#include "skins/skin_pack.h"

#include <array>
#include <nlohmann/json.hpp>
#include <system_error>

#include "skins/builtin_cape.h"
#include "skins/pack_format.h"
#include "skins/pack_options.h"
#include "storage/atomic_file.h"
#include "storage/path_safety.h"

namespace tolm::skins {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

// Every default skin the game may give a player, in the order the files are written. Since
// 1.19.3 the game chooses among alex, ari, efe, kai, makena, noor, steve, sunny and zuri in both
// arm models; "chris" and "efan" cost two small files and cover any game that names them.
constexpr std::array<const char*, 11> kDefaultSkinNames = {"steve", "alex",   "ari",  "chris", "efan", "efe",
                                                           "kai",   "makena", "noor", "sunny", "zuri"};

// A file of the pack: never through a link (refuse_links checks the folders on the way, the
// open refuses one at the last component) and never into a special file.
void write_pack_file(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& path,
                     std::string_view bytes) {
  if (!storage::refuse_links(links, path).ok()) return;
  (void)files.write_file_in_place(path, bytes);
}

void create_pack_folder(platform::FileSystem& files, const storage::LinkGuard& links, const fs::path& folder) {
  if (!storage::refuse_links(links, folder).ok()) return;
  (void)files.create_folders(folder);
}

}  // namespace

std::string pack_mcmeta_text(std::uint64_t format) {
  json pack = {{"description", "TOLM Custom Appearance"}, {"pack_format", format}};
  if (format >= 15) pack["supported_formats"] = json::array({1, 999});
  if (format >= 65) {
    pack["min_format"] = 1;
    pack["max_format"] = 999;
  }
  // The value is ASCII throughout, so the writer cannot fail.
  return storage::pretty_json_text(json{{"pack", pack}}).value();
}

void install_skin_pack(platform::FileSystem& files, const fs::path& data_dir, const fs::path& game_folder,
                       std::string_view version, std::string_view skin_png, bool cape) {
  const storage::LinkGuard links(data_dir);
  const fs::path pack = game_folder / "resourcepacks" / kSkinPackName;
  const fs::path entity = pack / "assets" / "minecraft" / "textures" / "entity";
  create_pack_folder(files, links, entity / "player" / "wide");
  create_pack_folder(files, links, entity / "player" / "slim");
  write_pack_file(files, links, pack / "pack.mcmeta", pack_mcmeta_text(skin_pack_format(data_dir, version)));
  write_pack_file(files, links, pack / "pack.png", skin_png);
  write_pack_file(files, links, entity / "steve.png", skin_png);
  write_pack_file(files, links, entity / "alex.png", skin_png);
  for (const char* name : kDefaultSkinNames) {
    const std::string file = std::string(name) + ".png";
    write_pack_file(files, links, entity / "player" / "wide" / file, skin_png);
    write_pack_file(files, links, entity / "player" / "slim" / file, skin_png);
  }
  if (cape) {
    write_pack_file(files, links, entity / "elytra.png", builtin_cape_png());
    write_pack_file(files, links, entity / "cape.png", builtin_cape_png());
  }
  enable_skin_pack(files, game_folder, version);
}

}  // namespace tolm::skins
