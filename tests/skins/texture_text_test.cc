// Textures as text: the PNG data URL both ways, the arm-model value and the capped file read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "skins/skins.h"
#include "support/temp_dir.h"

namespace tolm::skins {
namespace {
using nlohmann::json;

// Folds both outcomes into one string, so a table needs a single expected column. The "error: "
// prefix keeps a refusal apart from decoded bytes.
std::string error_or_bytes(const Result<std::string>& result) {
  return result.ok() ? *result : "error: " + result.error();
}

TEST(PngDataUrl, DecodesOnlyCanonicalBase64BehindTheExactPrefix) {
  const std::string prefix(kPngDataUrlPrefix);
  // "QR==" would give "A" in a lenient decoder, but R leaves the unused bits 0001 where canonical
  // text has 0000. The first oversized text has no prefix and still gets the size message, so
  // length is judged first.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {prefix + "QQ==", "A"},
      {prefix + "QUI=", "AB"},
      {prefix + "QUJD", "ABC"},
      {prefix, ""},
      {prefix + "QR==", "error: Invalid PNG encoding."},
      {prefix + "QQ=", "error: Invalid PNG encoding."},
      {prefix + "QQ", "error: Invalid PNG encoding."},
      {prefix + "QUJ", "error: Invalid PNG encoding."},
      {prefix + "QQ==QQ==", "error: Invalid PNG encoding."},
      {prefix + "QU JD", "error: Invalid PNG encoding."},
      {prefix + "QUJD\n", "error: Invalid PNG encoding."},
      {prefix + "-_==", "error: Invalid PNG encoding."},
      {"DATA:IMAGE/PNG;BASE64,QQ==", "error: Choose a PNG skin first."},
      {"data:image/jpeg;base64,QQ==", "error: Choose a PNG skin first."},
      {"data:image/png,QQ==", "error: Choose a PNG skin first."},
      {"", "error: Choose a PNG skin first."},
      {std::string(2'097'153, 'A'), "error: Texture exceeds the size limit."},
      {prefix + std::string(2'097'153 - prefix.size(), 'A'), "error: Texture exceeds the size limit."},
  };
  // The label is cut to 40 characters because two of the texts are over 2 MB long.
  for (const auto& c : cases)
    EXPECT_EQ(error_or_bytes(decode_png_data_url(c.text)), c.expected) << c.text.substr(0, 40);
}

TEST(PngDataUrl, TheSizeLimitCountsTheWholeTextWithItsPrefix) {
  const std::string prefix(kPngDataUrlPrefix);
  // 2,097,150 characters: the longest canonical Base64 that fits the limit behind the prefix.
  const Result<std::string> longest = decode_png_data_url(prefix + std::string(2'097'128, 'A'));
  ASSERT_TRUE(longest.ok()) << longest.error();
  // The prefix takes 22 characters, and 2,097,128 / 4 × 3 = 1,572,846. That is more than the 1 MB
  // texture limit, so a successful decode does not mean the image is small enough.
  EXPECT_EQ(longest->size(), 1'572'846u);
  // At the limit itself the text is judged on what it holds.
  EXPECT_EQ(error_or_bytes(decode_png_data_url(prefix + std::string(2'097'130, 'A'))), "error: Invalid PNG encoding.");
}

TEST(PngDataUrl, EncodesWithStandardAlphabetAndPaddingAndDecodesBack) {
  // The first three bytes split into the values 62, 63, 62, 63, which are "+/+/" and differ in the
  // URL-safe alphabet. The last two, one of them a NUL, need one padding sign.
  const std::string bytes("\xFB\xFF\xBF\0\x01", 5);
  EXPECT_EQ(png_data_url(bytes), "data:image/png;base64,+/+/AAE=");
  EXPECT_EQ(png_data_url(""), "data:image/png;base64,");
  EXPECT_EQ(error_or_bytes(decode_png_data_url(png_data_url(bytes))), bytes);
}

TEST(SkinVariant, AcceptsExactlyClassicOrSlim) {
  EXPECT_EQ(read_skin_variant({{"variant", "classic"}}).value(), "classic");
  EXPECT_EQ(read_skin_variant({{"variant", "slim"}}).value(), "slim");
  // Case and spaces are not normalised, and a wrong type, null or a missing key gets the same
  // message as an unknown word.
  for (const json& args : {json{{"variant", "Slim"}}, json{{"variant", "slim "}}, json{{"variant", "wide"}},
                           json{{"variant", true}}, json{{"variant", nullptr}}, json::object()}) {
    const Result<std::string> read = read_skin_variant(args);
    EXPECT_EQ(read.ok() ? "(ok)" : read.error(), "Choose Classic or Slim arms.") << args.dump();
  }
}

TEST(CappedRead, AcceptsExactly1MbAndRefusesOneByteMore) {
  testing::TempDir dir;
  testing::write_file(dir / "exact", std::string(1'048'576, 'x'));
  testing::write_file(dir / "over", std::string(1'048'577, 'x'));
  testing::write_file(dir / "empty", "");
  // Binary mode keeps the byte count exact on platforms that translate line ends. An empty file
  // reads as a success with no bytes; refusing it is left to the texture check, which calls empty
  // input an invalid PNG.
  const Result<std::string> exact = read_capped_file(std::ifstream(dir / "exact", std::ios::binary));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->size(), 1'048'576u);
  const Result<std::string> over = read_capped_file(std::ifstream(dir / "over", std::ios::binary));
  EXPECT_EQ(over.ok() ? "(ok)" : over.error(), "Texture exceeds the 1 MB limit.");
  EXPECT_EQ(read_capped_file(std::ifstream(dir / "empty", std::ios::binary)).value(), "");
}

}  // namespace
}  // namespace tolm::skins
