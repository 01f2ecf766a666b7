/*
 * Checks that uuid_for_skin_model returns a UUID for which the game draws the wanted model at a
 * given pack format. Two helpers work out the game's choice on their own: java_hash_code makes the
 * hash, and game_draws_slim applies the rule for the format to it. The tests compare adjusted
 * UUIDs with fixed texts or feed them back through these helpers, so a change to the rule has to
 * be made here as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "accounts/accounts.h"
#include "base/uuid.h"

namespace tolm::accounts {
namespace {

// java.util.UUID.hashCode() of a hyphenated lower-case UUID text, computed as Java does: the
// two 64-bit halves folded together, then the two 32-bit halves of that.
int32_t java_hash_code(const std::string& uuid) {
  // The text must be one that parse_uuid accepts, since the result is dereferenced at once.
  const UuidBytes bytes = *parse_uuid(uuid);
  uint64_t most = 0, least = 0;
  // Byte 0 becomes the top byte of its half, as in Java, so byte 15 lands in the lowest eight bits
  // of the hash.
  for (int i = 0; i < 8; ++i) most = (most << 8) | bytes[i];
  for (int i = 8; i < 16; ++i) least = (least << 8) | bytes[i];
  const uint64_t hilo = most ^ least;
  // For b50ad385-... the two halves are 171cadf8 and f7a48b3e; their XOR, e0b826c6, has the top
  // bit set and reads as -524802362.
  return static_cast<int32_t>(static_cast<uint32_t>(hilo >> 32) ^ static_cast<uint32_t>(hilo));
}

// The model the game gives a player without a skin: by the parity of the hash before 1.19.3
// (format 12), since then skin floorMod(hash, 18) of eighteen, the nine slim ones first.
bool game_draws_slim(const std::string& uuid, std::uint64_t pack_format) {
  const int32_t hash = java_hash_code(uuid);
  if (pack_format < 12) return (hash & 1) == 1;
  // A C++ remainder takes the sign of the dividend, so 18 is added to match floorMod: -524802362 %
  // 18 is -14, which becomes 4, a slim skin.
  return ((hash % 18) + 18) % 18 < 9;
}

TEST(SkinModelUuid, NotchIsSlimSince1193AndWideBefore) {
  const std::string notch = "b50ad385-829d-3141-a216-7e7d7539ba7f";
  EXPECT_EQ(java_hash_code(notch), -524802362);
  EXPECT_TRUE(game_draws_slim(notch, 15));
  EXPECT_FALSE(game_draws_slim(notch, 1));
}

TEST(SkinModelUuid, ChangesOnlyByte15AndOnlyWhenTheGameWouldPickTheOtherModel) {
  const struct {
    const char* uuid;
    bool slim;
    std::uint64_t pack_format;
    // Byte 15 differs from the input by the smallest XOR that reaches the model. For b50ad385-...
    // at format 12 that is 06: 7f to 79 moves the remainder from 4 to 16, while 01 to 05 leave it
    // below 9.
    const char* expected;
  } cases[] = {
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", false, 9, "b50ad385-829d-3141-a216-7e7d7539ba7f"},
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", true, 9, "b50ad385-829d-3141-a216-7e7d7539ba7e"},
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", false, 12, "b50ad385-829d-3141-a216-7e7d7539ba79"},
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", true, 12, "b50ad385-829d-3141-a216-7e7d7539ba7f"},
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", false, 46, "b50ad385-829d-3141-a216-7e7d7539ba79"},
      {"b50ad385-829d-3141-a216-7e7d7539ba7f", true, 46, "b50ad385-829d-3141-a216-7e7d7539ba7f"},
      {"069a79f4-44e9-4726-a5be-fca90e38aaf5", true, 9, "069a79f4-44e9-4726-a5be-fca90e38aaf4"},
      {"069a79f4-44e9-4726-a5be-fca90e38aaf5", false, 12, "069a79f4-44e9-4726-a5be-fca90e38aaf7"},
      {"00000000-0000-3000-8000-000000000000", true, 9, "00000000-0000-3000-8000-000000000001"},
      {"00000000-0000-3000-8000-000000000000", true, 46, "00000000-0000-3000-8000-000000000008"},
      {"00000000-0000-3000-8000-000000000000", false, 46, "00000000-0000-3000-8000-000000000000"},
      {"ffffffff-ffff-3fff-bfff-ffffffffffff", false, 12, "ffffffff-ffff-3fff-bfff-fffffffffffa"},
      {"ffffffff-ffff-3fff-bfff-ffffffffffff", true, 9, "ffffffff-ffff-3fff-bfff-fffffffffffe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uuid) + (c.slim ? " slim F " : " classic F ") + std::to_string(c.pack_format));
    const std::string adjusted = uuid_for_skin_model(c.uuid, c.slim, c.pack_format);
    EXPECT_EQ(adjusted, c.expected);
    EXPECT_EQ(game_draws_slim(adjusted, c.pack_format), c.slim);
    // A second pass must change nothing, as the first result already draws the wanted model.
    EXPECT_EQ(uuid_for_skin_model(adjusted, c.slim, c.pack_format), adjusted);
  }
}

// Both models are in reach because byte 15 can give the hash's low byte all 256 values, a longer
// run than the 18 remainders.
TEST(SkinModelUuid, EveryUuidReachesBothModelsUnderEitherRule) {
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = new_uuid_v4();
    for (const std::uint64_t pack_format : {1, 11, 12, 46, 69}) {
      for (const bool slim : {false, true}) {
        const std::string adjusted = uuid_for_skin_model(uuid, slim, pack_format);
        ASSERT_EQ(game_draws_slim(adjusted, pack_format), slim) << uuid << " F " << pack_format;
        // The first 34 of the 36 characters hold bytes 0 to 14, the version and variant digits
        // among them.
        ASSERT_EQ(adjusted.substr(0, 34), uuid.substr(0, 34));
        if (game_draws_slim(uuid, pack_format) == slim) {
          ASSERT_EQ(adjusted, uuid);
        }
      }
    }
  }
}

TEST(SkinModelUuid, WritesAnyUsualFormHyphenatedLowerCase) {
  // Under the parity rule the hash of b50ad385-... is even: the classic model keeps its bits, the
  // slim one flips the last.
  for (const char* form : {"B50AD385-829D-3141-A216-7E7D7539BA7F", "b50ad385829d3141a2167e7d7539ba7f",
                           "B50ad385829D3141a2167E7D7539BA7F"}) {
    EXPECT_EQ(uuid_for_skin_model(form, false, 9), "b50ad385-829d-3141-a216-7e7d7539ba7f") << form;
    EXPECT_EQ(uuid_for_skin_model(form, true, 9), "b50ad385-829d-3141-a216-7e7d7539ba7e") << form;
  }
}

TEST(SkinModelUuid, TextThatIsNotAUuidComesBackUnchanged) {
  // The near misses are one digit short, a letter past f, one hyphen missing, braces, and one
  // digit too many.
  for (const char* text : {"", "0", "Steve", "b50ad385-829d-3141-a216-7e7d7539ba7",
                           "b50ad385-829d-3141-a216-7e7d7539ba7g", "b50ad385829d-3141-a216-7e7d7539ba7f",
                           "{b50ad385-829d-3141-a216-7e7d7539ba7f}", "b50ad385829d3141a2167e7d7539ba7f0"}) {
    for (const bool slim : {false, true}) EXPECT_EQ(uuid_for_skin_model(text, slim, 46), text) << text;
  }
}

}  // namespace
}  // namespace tolm::accounts
