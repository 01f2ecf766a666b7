// The kind check of a downloaded content file: each kind's marker, the Quilt-only mod that only a
// Quilt game takes, and the archive listing's own refusals passed on unchanged.
#include "content/content_kind.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/content_files.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::content {
namespace {

TEST(CheckContentFileKind, EachKindByItsMarker) {
  testing::TempDir dir;
  model::Game fabric = testing::sample_game();
  fabric.loader = "fabric:0.15.11";
  model::Game quilt = fabric;
  quilt.loader = "quilt:0.26.0";
  const model::Game vanilla = testing::sample_game();
  struct Case {
    const char* label;
    std::string bytes;
    const char* kind;
    const model::Game& game;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"fabric mod", testing::fabric_mod_jar("a"), "mod", fabric, "ok"},
      {"fabric mod in a quilt game", testing::fabric_mod_jar("a"), "mod", quilt, "ok"},
      {"quilt-only mod in a quilt game", testing::quilt_mod_jar("q"), "mod", quilt, "ok"},
      {"quilt-only mod in a fabric game", testing::quilt_mod_jar("q"), "mod", fabric, "isn't a Fabric or Quilt mod"},
      {"resource pack as a mod", testing::resource_pack_zip("p"), "mod", fabric, "isn't a Fabric or Quilt mod"},
      {"nested metadata", testing::zip_archive({{.name = "inner/fabric.mod.json", .data = "{}"}}), "mod", fabric,
       "isn't a Fabric or Quilt mod"},
      {"shader pack", testing::shader_pack_zip("s"), "shader", vanilla, "ok"},
      {"zip without shaders/", testing::resource_pack_zip("p"), "shader", fabric, "isn't a shader pack"},
      {"resource pack", testing::resource_pack_zip("p"), "resourcepack", vanilla, "ok"},
      {"shader pack as a resource pack", testing::shader_pack_zip("s"), "resourcepack", vanilla,
       "isn't a resource pack"},
      {"any archive for another kind", testing::zip_archive({}), "modpack", vanilla, "ok"},
      {"not a zip", "plain text", "mod", fabric, "This is not a valid ZIP or JAR archive."},
      {"unsafe entry", testing::zip_archive({{.name = "../x", .data = "x"}}), "shader", fabric, "Unsafe archive path."},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "file", std::ios::binary | std::ios::trunc) << c.bytes;
    const Status checked = check_content_file_kind(dir / "file", c.kind, c.game);
    EXPECT_EQ(checked.ok() ? "ok" : checked.error(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace tolm::content
