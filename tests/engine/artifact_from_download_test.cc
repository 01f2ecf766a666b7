/*
 * Checks how one download entry of a version's JSON becomes an artifact, by running a table of
 * entries through artifact_from_download with the same path and flag. The url is asked for before
 * the sha1, so an entry with neither reports the url. The size is optional and becomes 0 unless it
 * is a whole number that is not negative.
 */
#include "engine/artifact_from_download.h"

#include <gtest/gtest.h>

namespace tolm::engine {
namespace {
using Json = nlohmann::json;

TEST(ArtifactFromDownload, TakesUrlChecksumAndSizeOrTheMessage) {
  const std::string url = "https://piston-data.mojang.com/v1/objects/ab/client.jar";
  // The library stores a parsed 7 as unsigned but a 7 built from an int as signed, so both kinds
  // are tried. The largest 64-bit value must arrive exactly, which a detour through a double would
  // not allow.
  struct Case {
    const char* name;
    Json entry;
    const char* message;  // nullptr: an artifact of `size`
    uint64_t size;
  } cases[] = {
      {"a parsed size", Json::parse(R"({"url":")" + url + R"(","sha1":"AB","size":18446744073709551615})"), nullptr,
       UINT64_MAX},
      {"a built size", {{"url", url}, {"sha1", "AB"}, {"size", 7}}, nullptr, 7},
      {"no size", {{"url", url}, {"sha1", "AB"}}, nullptr, 0},
      {"a negative size", {{"url", url}, {"sha1", "AB"}, {"size", -1}}, nullptr, 0},
      {"a fractional size", {{"url", url}, {"sha1", "AB"}, {"size", 1.5}}, nullptr, 0},
      {"a size as text", {{"url", url}, {"sha1", "AB"}, {"size", "7"}}, nullptr, 0},
      {"no url", {{"sha1", "AB"}, {"size", 7}}, "Missing artifact URL", 0},
      {"neither url nor sha1", {{"size", 7}}, "Missing artifact URL", 0},
      {"a url that is not text", {{"url", 1}, {"sha1", "AB"}}, "Missing artifact URL", 0},
      {"no sha1", {{"url", url}, {"size", 7}}, "Missing SHA-1", 0},
      {"not an object", Json::array(), "Missing artifact URL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Artifact> artifact = artifact_from_download(c.entry, "cache/versions/1.20.1/client.jar", true);
    if (c.message == nullptr) {
      ASSERT_TRUE(artifact.ok()) << artifact.error();
      EXPECT_EQ(*artifact, (Artifact{url, "cache/versions/1.20.1/client.jar", "AB", "sha1", c.size, true}));
    } else {
      ASSERT_FALSE(artifact.ok());
      EXPECT_EQ(artifact.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace tolm::engine
