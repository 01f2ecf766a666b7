/*
 * Checks the assets compiled into the program against the files under TOLM_DIST_DIR, in both
 * directions, then the lookup by path and the MIME types of scripts and styles.
 */
#include "lib/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"

namespace tolm::lib {
namespace {
namespace fs = std::filesystem;

TEST(EmbeddedAssets, EveryFileOfTheBuiltPageDecompressesToItsBytes) {
  const fs::path dist = TOLM_DIST_DIR;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Keys take the form of an asset path: dist/a/b.js becomes "/a/b.js".
    if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), dist).generic_string());
  }
  std::set<std::string> embedded;
  for (const Asset& asset : embedded_assets()) {
    embedded.insert(asset.path);
    const auto bytes = decompress_asset(asset);
    // Stops the test here, as the next line dereferences the optional.
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(*bytes, testing::read_file(dist / fs::path(asset.path).relative_path())) << asset.path;
  }
  // The loop above only visits what is embedded; comparing the sets also catches a file on disk
  // that was left out.
  EXPECT_EQ(embedded, on_disk);
  ASSERT_NE(find_asset("/"), nullptr);
  EXPECT_STREQ(find_asset("/")->mime, "text/html; charset=utf-8");
  EXPECT_EQ(find_asset("/missing.js"), nullptr);
}

TEST(EmbeddedAssets, ScriptsAndStylesCarryTheirTypes) {
  for (const Asset& asset : embedded_assets()) {
    const std::string path = asset.path;
    if (path.ends_with(".js")) {
      EXPECT_STREQ(asset.mime, "text/javascript; charset=utf-8") << path;
    } else if (path.ends_with(".css")) {
      EXPECT_STREQ(asset.mime, "text/css; charset=utf-8") << path;
    }
  }
}

}  // namespace
}  // namespace tolm::lib
