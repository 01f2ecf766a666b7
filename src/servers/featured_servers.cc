#include "servers/featured_servers.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace tolm::servers {
namespace {

struct FeaturedServer {
  std::string_view name;
  std::string_view address;  // the server's public host name, without a port
  std::string_view about;
  std::initializer_list<std::string_view> tags;
};

const std::array<FeaturedServer, 27> kFeatured = {{
    {"Hypixel",
     "mc.hypixel.net",
     "The biggest minigame network: SkyBlock, Bed Wars, SkyWars and more.",
     {"Minigames", "SkyBlock"}},
    {"CubeCraft", "play.cubecraft.net", "Minigames like EggWars, SkyWars and Parkour.", {"Minigames"}},
    {"Wynncraft", "play.wynncraft.com", "A full MMORPG with quests, classes and dungeons.", {"RPG"}},
    {"MCC Island", "play.mccisland.net", "Games from the team behind Minecraft Championship.", {"Minigames", "Events"}},
    {"ManaCube", "play.manacube.com", "Skyblock, Parkour, Survival and more.", {"Skyblock", "Parkour"}},
    {"Minehut", "minehut.com", "Thousands of community-run servers, one address.", {"Community"}},
    {"Origin Realms",
     "play.originrealms.com",
     "Survival with custom creatures, items and worlds.",
     {"Survival", "Custom"}},
    {"PikaNetwork", "play.pika-network.net", "Survival, Skyblock, Bed Wars and Practice.", {"Survival", "PvP"}},
    {"Mineplex", "mineplex.com", "The classic minigame network, back again.", {"Minigames"}},
    {"Jartex Network",
     "play.jartexnetwork.com",
     "Bed Wars, SkyWars, Skyblock, Prison and more.",
     {"Minigames", "Skyblock"}},
    {"BlocksMC", "blocksmc.com", "Bed Wars, SkyWars and quick minigames.", {"Minigames", "PvP"}},
    {"Complex Gaming", "hub.mc-complex.com", "Pixelmon, Survival, Skyblock and more.", {"Survival", "Pixelmon"}},
    {"FadeCloud", "play.fadecloud.com", "Skyblock, Prison and Lifesteal.", {"Skyblock", "Prison"}},
    {"OPBlocks", "play.opblocks.com", "Skyblock, Prison and Factions.", {"Skyblock", "Prison"}},
    {"Lifesteal SMP", "lifesteal.net", "Survival where every kill steals a heart.", {"Survival", "PvP"}},
    {"EarthMC", "play.earthmc.net", "Towns and nations on a full-size map of Earth.", {"Survival", "Towny"}},
    {"CraftYourTown", "play.craftyourtown.com", "Towny survival with shops and an economy.", {"Survival", "Towny"}},
    {"MineSuperior", "play.minesuperior.com", "Survival, Skyblock and Prison.", {"Survival", "Skyblock"}},
    {"ExtremeCraft", "play.extremecraft.net", "Factions, Skyblock and Survival.", {"Factions", "Survival"}},
    {"LemonCloud", "play.lemoncloud.net", "Survival, Skyblock and Lifesteal.", {"Survival", "Skyblock"}},
    {"Wild Prison", "play.wildprison.net", "Prison with mines, gangs and ranks.", {"Prison"}},
    {"Purple Prison", "purpleprison.org", "A long-running prison server.", {"Prison"}},
    {"Minemen Club", "minemen.club", "Competitive PvP practice and ranked duels.", {"PvP"}},
    {"Hoplite", "hoplite.gg", "Battle royale, Minecraft style.", {"PvP", "Minigames"}},
    {"Minewind", "minewind.com", "Semi-anarchy survival with few rules.", {"Anarchy", "Survival"}},
    {"2b2t", "2b2t.org", "The oldest anarchy server: no rules, no resets.", {"Anarchy"}},
    {"Minefort", "minefort.com", "A hub for free community-run servers.", {"Community"}},
}};

}  // namespace

nlohmann::json featured_servers() {
  nlohmann::json rows = nlohmann::json::array();
  for (const FeaturedServer& server : kFeatured) {
    nlohmann::json tags = nlohmann::json::array();
    for (const std::string_view tag : server.tags) tags.push_back(tag);
    rows.push_back({{"about", server.about},
                    {"address", server.address},
                    {"featured", true},
                    {"name", server.name},
                    {"tags", std::move(tags)}});
  }
  return rows;
}

}  // namespace tolm::servers
