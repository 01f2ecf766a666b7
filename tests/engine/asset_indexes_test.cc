/*
 * Runs one AssetIndexes through a fixed series of lookups whose order matters, since each result
 * depends on the digest read before it. Every reader returns an object labelled for its own call,
 * so the label that comes back tells whether that reader ran or the kept list was served.
 */
#include "engine/asset_indexes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolm::engine {
namespace {

constexpr const char* kFirst = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kSecond = "89abcdef0123456789abcdef0123456789abcdef";

// An index is read once per digest of its bytes (in any letter case); another digest, or a read
// that failed, reads again.
TEST(AssetIndexes, ReadsAgainOnlyWhenTheBytesChanged) {
  AssetIndexes indexes;
  int reads = 0;
  const auto reader = [&](std::string hash) {
    // The label is captured by copy because the parameter is gone once the reader is returned; the
    // counter is shared by reference.
    return [&reads, hash]() -> Result<std::vector<AssetObject>> {
      ++reads;
      return std::vector<AssetObject>{{hash, 7}};
    };
  };
  const auto first_object = [&](std::string_view sha1, const std::string& object) {
    const Result<AssetIndexes::Objects> objects = indexes.objects(sha1, reader(object));
    EXPECT_TRUE(objects.ok()) << objects.error();
    return objects.ok() ? (**objects).front().hash : std::string();
  };
  EXPECT_EQ(first_object(kFirst, "a"), "a");
  EXPECT_EQ(first_object(kFirst, "b"), "a");
  EXPECT_EQ(first_object("0123456789ABCDEF0123456789ABCDEF01234567", "c"), "a");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(first_object(kSecond, "d"), "d");
  EXPECT_EQ(first_object(kFirst, "e"), "e");
  // The readers of "a", "d" and "e" ran; those of "b" and "c" did not.
  EXPECT_EQ(reads, 3);

  const Result<AssetIndexes::Objects> failed =
      indexes.objects(kSecond, []() -> Result<std::vector<AssetObject>> { return fail("Invalid asset index"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Invalid asset index");
  EXPECT_EQ(first_object(kSecond, "f"), "f");
  EXPECT_EQ(first_object(kFirst, "g"), "g") << "only the last index is kept";
}

}  // namespace
}  // namespace tolm::engine
