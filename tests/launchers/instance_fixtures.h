// Instance folders of other launchers as tests lay them out: a Prism Launcher / MultiMC folder
// (instance.cfg, mmc-pack.json, a game folder) and a CurseForge folder (minecraftinstance.json).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tolm::launchers::fixtures {

// mmc-pack.json with one component per (uid, version) pair.
inline std::string mmc_pack(const std::vector<std::pair<std::string, std::string>>& components) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [uid, version] : components) list.push_back({{"uid", uid}, {"version", version}});
  return nlohmann::json{{"components", list}, {"formatVersion", 1}}.dump();
}

// A Prism Launcher / MultiMC instance: `cfg` as instance.cfg, the pack, and the game folder
// `game_dir` ("minecraft" or ".minecraft") with an options.txt. Gives the game folder.
inline std::filesystem::path mmc_instance(const std::filesystem::path& folder, const std::string& cfg,
                                          const std::vector<std::pair<std::string, std::string>>& components,
                                          const std::string& game_dir = "minecraft") {
  testing::write_file(folder / "instance.cfg", cfg);
  testing::write_file(folder / "mmc-pack.json", mmc_pack(components));
  testing::write_file(folder / game_dir / "options.txt", "fov:90\n");
  return folder / game_dir;
}

// A Fabric 0.15.11 instance of Minecraft 1.20.1 named `name`.
inline std::filesystem::path fabric_instance(const std::filesystem::path& folder, const std::string& name,
                                             const std::string& extra_cfg = "") {
  return mmc_instance(folder, "InstanceType=OneSix\nname=" + name + "\n" + extra_cfg,
                      {{"net.minecraft", "1.20.1"}, {"net.fabricmc.fabric-loader", "0.15.11"}});
}

// A Forge 47.2.0 instance of Minecraft 1.20.1 named `name`, with a world, a mod and a config.
inline std::filesystem::path forge_instance(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path game =
      mmc_instance(folder, "name=" + name + "\n", {{"net.minecraft", "1.20.1"}, {"net.minecraftforge", "47.2.0"}});
  testing::write_file(game / "saves/World/level.dat", "level");
  testing::write_file(game / "resourcepacks/pack.zip", "pack");
  testing::write_file(game / "shaderpacks/shader.zip", "shader");
  testing::write_file(game / "screenshots/shot.png", "png");
  testing::write_file(game / "servers.dat", "servers");
  testing::write_file(game / "mods/forge-mod.jar", "mod");
  testing::write_file(game / "config/forge.toml", "config");
  return game;
}

inline void curseforge_instance(const std::filesystem::path& folder, const nlohmann::json& manifest) {
  testing::write_file(folder / "minecraftinstance.json", manifest.dump());
}

}  // namespace tolm::launchers::fixtures
