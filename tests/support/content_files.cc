#include "support/content_files.h"

#include "support/zip_writer.h"

namespace tolm::testing {

std::string fabric_mod_jar(const std::string& id) {
  return zip_archive(
      {{.name = "fabric.mod.json", .data = R"({"schemaVersion":1,"id":")" + id + R"(","version":"1.0"})"},
       {.name = id + "/Main.class", .data = "class " + id, .deflate = true}});
}

std::string quilt_mod_jar(const std::string& id) {
  return zip_archive(
      {{.name = "quilt.mod.json", .data = R"({"schema_version":1,"quilt_loader":{"id":")" + id + R"("}})"},
       {.name = id + "/Main.class", .data = "class " + id}});
}

std::string resource_pack_zip(const std::string& name) {
  return zip_archive({{.name = "pack.mcmeta", .data = R"({"pack":{"pack_format":15,"description":")" + name + R"("}})"},
                      {.name = "assets/minecraft/textures/block/stone.png", .data = "png of " + name}});
}

std::string shader_pack_zip(const std::string& name) {
  return zip_archive({{.name = "shaders/"}, {.name = "shaders/composite.fsh", .data = "// " + name}});
}

std::string mrpack(const std::string& name) {
  return zip_archive({{.name = "modrinth.index.json",
                       .data = R"({"formatVersion":1,"game":"minecraft","versionId":"1.0","name":")" + name +
                               R"(","files":[],"dependencies":{"minecraft":"1.20.1","fabric-loader":"0.15.11"}})"},
                      {.name = "overrides/config/" + name + ".txt", .data = "option=1"}});
}

}  // namespace tolm::testing
