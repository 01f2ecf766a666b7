// verify_app on an executable of the test's own: each status from the signature file beside it
// and the configured key, the digest, and the fixed members.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "signing.h"
#include "support/digests.h"
#include "support/fake_clock.h"
#include "support/fake_sleeper.h"
#include "support/temp_dir.h"
#include "updates/updates.h"

namespace tolm::updates {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::parts_with;
using testing::SigningKey;

constexpr std::string_view kProgram = "#!/bin/sh\necho tolm\n";

class VerifyAppTest : public ::testing::Test {
 protected:
  VerifyAppTest() { tolm::testing::write_file(executable, kProgram); }

  json status() {
    const Result<json> reply = verify_app(updates);
    if (!reply.ok()) return reply.error();
    return (*reply)["signature"]["status"];
  }
  void sign_with(const std::string& signature) { tolm::testing::write_file(signature_path(executable), signature); }

  tolm::testing::TempDir dir;
  const fs::path executable = dir.path() / "tolm";
  const SigningKey key = SigningKey::make(0x11);
  json config = {{"schema", 1}, {"updates", {{"endpoint", ""}, {"publicKey", key.configured()}}}};
  tolm::testing::FakeSleeper sleeper;
  network::SharedClient http{sleeper};
  tolm::testing::FakeClock clock;
  Updates updates{http, clock, [this] { return config; }, [this]() -> Result<fs::path> { return executable; },
                  [](const fs::path&) { return fail("no successor"); }};
};

TEST_F(VerifyAppTest, AnUnsignedExecutableAnswersItsDigestAndTheFixedMembers) {
  const Result<json> reply = verify_app(updates);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, (json{{"sha256", tolm::testing::sha256_hex(kProgram)},
                          {"signature", {{"status", "NotSigned"}, {"publisher", nullptr}, {"thumbprint", nullptr}}},
                          {"version", "1.9.0"},
                          {"installSource", "Unknown — not recorded by this installer"},
                          {"edition", "Vorl"},
                          {"seedVersion", nullptr}}));
  EXPECT_EQ((*reply)["sha256"].get<std::string>().size(), 64u);
}

TEST_F(VerifyAppTest, TheStatusFollowsTheSignatureFileAndTheConfiguredKey) {
  const SigningKey other = SigningKey::make(0x22);
  std::string changed(kProgram);
  changed[2] ^= 1;
  struct Case {
    const char* label;
    std::string signature;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"signed with the key", testing::sign(key, std::string(kProgram)), "Valid"},
      {"signed with another key", testing::sign(other, std::string(kProgram)), "NotTrusted"},
      {"another key id", testing::sign(key, std::string(kProgram), parts_with([&](auto& p) { p.signed_as = &other; })),
       "NotTrusted"},
      {"the file changed after signing", testing::sign(key, changed), "HashMismatch"},
      {"an edited trusted comment",
       testing::sign(key, std::string(kProgram), parts_with([](auto& p) { p.edited_comment = "edited"; })),
       "HashMismatch"},
      {"not a signature file", "untrusted comment: nothing else\n", "UnknownError"},
      {"the legacy form", testing::sign(key, std::string(kProgram), parts_with([](auto& p) { p.prehashed = false; })),
       "UnknownError"},
  };
  for (const Case& c : cases) {
    sign_with(c.signature);
    EXPECT_EQ(status(), c.status) << c.label;
  }

  sign_with(testing::sign(key, std::string(kProgram)));
  config["updates"]["publicKey"] = "";
  EXPECT_EQ(status(), "NotTrusted") << "no key to trust";
  config["updates"]["publicKey"] = "bm90IGEga2V5";
  EXPECT_EQ(status(), "UnknownError") << "a key that cannot be read";
}

TEST_F(VerifyAppTest, AnExecutableThatCannotBeFoundOrReadFails) {
  updates.executable = []() -> Result<fs::path> { return fail("No such file or directory (os error 2)"); };
  EXPECT_EQ(status(), "Cannot locate the running application.");
  updates.executable = [this]() -> Result<fs::path> { return dir.path() / "gone"; };
  EXPECT_EQ(status(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tolm::updates
