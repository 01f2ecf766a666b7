// Lookups from an open folder answer what a lookup by the whole path answers, links not followed.
#include "platform/folder_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tolm::platform {
namespace {
namespace fs = std::filesystem;
using testing::write_file;

bool exists_by_path(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

TEST(FolderLookup, AnswersAsALookupByTheWholePath) {
  testing::TempDir dir;
  const fs::path root = dir / "data";
  write_file(root / "cache/assets/objects/ab/abcd", "object");
  write_file(root / "plain", "file");
  fs::create_symlink(root / "nowhere", root / "dangling");
  fs::create_directory_symlink(root / "cache", root / "linked");
  write_file(dir / "outside", "outside");
  const std::string names[] = {"cache/assets/objects/ab/abcd",  // present
                               "cache/assets/objects",          // a folder
                               "cache/assets/objects/ab/ef01",  // missing
                               "cache/missing/ab/abcd",         // through a missing folder
                               "plain/abcd",                    // through a file
                               "dangling",                      // a link, not followed
                               "linked/assets",                 // through a link on the way
                               (dir / "outside").string(),      // absolute: its own path
                               (dir / "absent").string(),
                               ""};
  const FolderLookup lookup(root);
  const FolderLookup unopened(root / "plain");  // not a folder: looked up by whole paths
  for (const std::string& name : names) {
    EXPECT_EQ(lookup.exists(name), exists_by_path(root / name)) << '"' << name << '"';
    EXPECT_EQ(unopened.exists(name), exists_by_path(root / "plain" / name)) << '"' << name << '"';
  }
  EXPECT_TRUE(lookup.exists("cache/assets/objects/ab/abcd"));
  EXPECT_TRUE(lookup.exists("dangling"));
  EXPECT_FALSE(lookup.exists("plain/abcd"));
}

}  // namespace
}  // namespace tolm::platform
