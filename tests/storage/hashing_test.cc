#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "storage/storage.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
using testing::TempDir;
using testing::write_file;

TEST(HashFile, KnownDigestsAndTheAlgorithmNameRule) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "abc", "abc");
  // Not a whole number of 64 KiB blocks, so a fault at a block's edge changes the digest.
  write_file(dir / "million", std::string(1'000'000, 'a'));
  struct Case {
    const char* file;
    const char* algorithm;
    const char* digest;
  } cases[] = {
      {"empty", "sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"empty", "SHA256", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abc", "md5", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abc", "sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abc", "sha512",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
       "0e2a9ac94fa54ca49f"},
      {"million", "sha1", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"million", "sha256", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const Result<std::string> digest = hash_file(dir / c.file, c.algorithm);
    ASSERT_TRUE(digest.ok()) << digest.error();
    EXPECT_EQ(*digest, c.digest) << c.file << " with \"" << c.algorithm << "\"";
  }
}

TEST(HashFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(hash_file(dir / "missing", "sha256").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(hash_file(dir / "pipe", "sha256").error(), "Unsupported file type.");  // instead of blocking
  EXPECT_EQ(hash_file(dir.path(), "sha256").error(), "Unsupported file type.");
}

}  // namespace
}  // namespace tolm::storage
