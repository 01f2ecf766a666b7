// The bytes of content files as the providers' CDNs serve them, made with the ZIP writer: mod
// jars with the metadata of their loader, resource and shader packs, and a Modrinth pack.
#pragma once

#include <string>

namespace tolm::testing {

// A jar with a top-level fabric.mod.json for `id` and one class file.
std::string fabric_mod_jar(const std::string& id);
// A jar with a top-level quilt.mod.json only.
std::string quilt_mod_jar(const std::string& id);
// A resource pack: pack.mcmeta and one texture.
std::string resource_pack_zip(const std::string& name);
// A shader pack: a shaders/ folder with one program.
std::string shader_pack_zip(const std::string& name);
// A Modrinth pack: modrinth.index.json naming Fabric and one override file.
std::string mrpack(const std::string& name);

}  // namespace tolm::testing
