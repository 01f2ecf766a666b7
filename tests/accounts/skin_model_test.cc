#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "accounts/accounts.h"
#include "platform/uuid.h"

namespace tolm::accounts {
namespace {

// java.util.UUID.hashCode() of a hyphenated lower-case UUID text, computed as Java does: the
// two 64-bit halves folded together, then the two 32-bit halves of that.
int32_t java_hash_code(const std::string& uuid) {
  const UuidBytes bytes = *parse_uuid(uuid);
  uint64_t most = 0, least = 0;
  for (int i = 0; i < 8; ++i) most = (most << 8) | bytes[i];
  for (int i = 8; i < 16; ++i) least = (least << 8) | bytes[i];
  const uint64_t hilo = most ^ least;
  return static_cast<int32_t>(static_cast<uint32_t>(hilo >> 32) ^ static_cast<uint32_t>(hilo));
}

TEST(SkinModelUuid, HashParityFollowsTheModelAndOnlyTheLastBitMoves) {
  for (const char* uuid : {"b50ad385-829d-3141-a216-7e7d7539ba7f", "00000000-0000-3000-8000-000000000000",
                           "ffffffff-ffff-3fff-bfff-ffffffffffff", "069a79f4-44e9-4726-a5be-fca90e38aaf5",
                           "853c80ef-3c37-49fd-aa49-938b674adae6"}) {
    for (const bool slim : {false, true}) {
      SCOPED_TRACE(std::string(uuid) + (slim ? " slim" : " classic"));
      const std::string adjusted = uuid_for_skin_model(uuid, slim);
      EXPECT_EQ((java_hash_code(adjusted) & 1) == 1, slim);
      EXPECT_EQ(adjusted.substr(0, 35), std::string(uuid).substr(0, 35));
      EXPECT_EQ(uuid_for_skin_model(adjusted, slim), adjusted);
    }
  }
}

TEST(SkinModelUuid, WritesAnyUsualFormHyphenatedLowerCase) {
  // The hash of b50ad385-... is even: the classic model keeps its bits, the slim one flips the last.
  for (const char* form : {"B50AD385-829D-3141-A216-7E7D7539BA7F", "b50ad385829d3141a2167e7d7539ba7f",
                           "B50ad385829D3141a2167E7D7539BA7F"}) {
    EXPECT_EQ(uuid_for_skin_model(form, false), "b50ad385-829d-3141-a216-7e7d7539ba7f") << form;
    EXPECT_EQ(uuid_for_skin_model(form, true), "b50ad385-829d-3141-a216-7e7d7539ba7e") << form;
  }
}

TEST(SkinModelUuid, TextThatIsNotAUuidComesBackUnchanged) {
  for (const char* text : {"", "0", "Steve", "b50ad385-829d-3141-a216-7e7d7539ba7",
                           "b50ad385-829d-3141-a216-7e7d7539ba7g", "b50ad385829d-3141-a216-7e7d7539ba7f",
                           "{b50ad385-829d-3141-a216-7e7d7539ba7f}", "b50ad385829d3141a2167e7d7539ba7f0"}) {
    for (const bool slim : {false, true}) EXPECT_EQ(uuid_for_skin_model(text, slim), text) << text;
  }
}

}  // namespace
}  // namespace tolm::accounts
