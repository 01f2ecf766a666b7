// The release manifest against the running version: what is newer, what fails the check, and
// the optional notes and date.
#include "updates/release_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing.h"

namespace tolm::updates {
namespace {
using nlohmann::json;
using testing::SigningKey;

// Builds a feed that is complete and readable, which the tests then change in one place or another
// before read_release_manifest compares it with the running version 1.9.0. Three outcomes are kept
// apart: a failure with a message, success without a release, and success with one. The signature
// goes in as base64 of the whole signature file. It is only read here, never verified against a
// file, so it need not belong to the url.
json manifest(const std::string& version, const std::string& signature) {
  return {{"version", version},
          {"notes", "Faster installs."},
          {"pub_date", "2026-12-16T10:00:00.500Z"},
          {"platforms",
           {{"linux-x86_64",
             {{"url", "https://github.com/tolm/tolm/releases/download/v1/tolm"},
              {"signature", testing::base64(signature)}}}}}};
}

class ReleaseManifest : public ::testing::Test {
 protected:
  const SigningKey key = SigningKey::make(0x11);
  // Made from `key`, which must stay declared above it because members are initialised in that
  // order.
  const std::string signature = testing::sign(key, "release");
};

TEST_F(ReleaseManifest, OnlyAStrictlyNewerVersionIsARelease) {
  struct Case {
    std::string version;
    bool newer;
  };
  // Numbers compare as numbers: 1.10.0 is above 1.9.0, though it sorts below it as text. A
  // pre-release comes before its own version, so 1.9.0-beta.1 is older while 1.9.1-rc.1 is still
  // newer, and build data after "+" makes no difference.
  const std::vector<Case> cases = {
      {"1.9.1", true},  {"2.0.0", true},         {"1.10.0", true},         {"1.10", true},       {"1.9.0", false},
      {"1.8.9", false}, {"1.9.0-beta.1", false}, {"1.9.0+build.7", false}, {"1.9.1-rc.1", true}, {"0.99.0", false},
  };
  for (const Case& c : cases) {
    const Result<std::optional<Release>> read = read_release_manifest(manifest(c.version, signature), "1.9.0");
    ASSERT_TRUE(read.ok()) << c.version << ": " << read.error();
    EXPECT_EQ(read->has_value(), c.newer) << c.version;
  }
}

TEST_F(ReleaseManifest, ANewerReleaseCarriesItsFileSignatureNotesAndDate) {
  const Result<std::optional<Release>> read = read_release_manifest(manifest("1.9.1", signature), "1.9.0");
  ASSERT_TRUE(read.ok() && read->has_value());
  // Refers into `read`, past the Result and then the optional, so `read` has to stay alive.
  const Release& release = **read;
  EXPECT_EQ(release.version, "1.9.1");
  EXPECT_EQ(release.url, "https://github.com/tolm/tolm/releases/download/v1/tolm");
  EXPECT_EQ(release.signature_text, signature);
  EXPECT_EQ(release.notes, "Faster installs.");
  // The "Z" comes back as an offset of +00:00, with the milliseconds kept.
  EXPECT_EQ(release.date, "2026-12-16T10:00:00.500+00:00");

  json bare = manifest("1.9.1", signature);
  bare.erase("notes");
  bare["pub_date"] = "yesterday";
  // Copied, since the Result it comes from is a temporary. Missing notes and an unreadable date
  // become null and do not cost the release.
  const Release without = **read_release_manifest(bare, "1.9.0");
  EXPECT_EQ(without.notes, nullptr);
  EXPECT_EQ(without.date, nullptr);
  bare["pub_date"] = "3838-12-16T10:00:00Z";
  EXPECT_EQ((*read_release_manifest(bare, "1.9.0"))->date, nullptr) << "a time the clock cannot count";
  bare.erase("pub_date");
  bare["notes"] = 7;
  const Release other = **read_release_manifest(bare, "1.9.0");
  EXPECT_EQ(other.notes, nullptr);
  EXPECT_EQ(other.date, nullptr);
}

TEST_F(ReleaseManifest, AnUnreadableVersionOrANewerReleaseWithoutAFileOrSignatureFails) {
  // Each call starts from a fresh, valid manifest, so a case fails for its own change alone.
  const auto with = [&](const std::function<void(json&)>& change) {
    json value = manifest("1.9.1", signature);
    change(value);
    return value;
  };
  struct Case {
    json manifest;
    std::string message;
  };
  // A missing, empty or null signature counts as not signed. One that is present but is not
  // base64, or decodes to something else than a signature file, is unreadable instead.
  const std::vector<Case> cases = {
      {json::array(), "The update feed names no readable version."},
      {with([](json& m) { m.erase("version"); }), kManifestVersionUnreadable},
      {with([](json& m) { m["version"] = 2; }), kManifestVersionUnreadable},
      {with([](json& m) { m["version"] = "v1.9.1"; }), kManifestVersionUnreadable},
      {with([](json& m) { m["version"] = "1.9.1/../x"; }), kManifestVersionUnreadable},
      {with([](json& m) { m.erase("platforms"); }), "The update feed has no release for Linux x64."},
      {with([](json& m) {
         // The entry moves whole, url and signature included, so the platform's name alone
         // decides.
         m["platforms"] = {{"windows-x86_64", m["platforms"]["linux-x86_64"]}};
       }),
       kNoReleaseForPlatform},
      {with([](json& m) { m["platforms"]["linux-x86_64"].erase("url"); }), kNoReleaseForPlatform},
      {with([](json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }),
       "The update feed's release is not signed."},
      {with([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = ""; }), kReleaseNotSigned},
      {with([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = nullptr; }), kReleaseNotSigned},
      {with([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = "%%%"; }), kSignatureUnreadable},
      {with([](json& m) { m["platforms"]["linux-x86_64"]["signature"] = testing::base64("not a signature"); }),
       kSignatureUnreadable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_release_manifest(c.manifest, "1.9.0").error(), c.message) << c.manifest;
  }
  // An older release needs no file: it is no update, whatever else it lacks.
  json older = manifest("1.8.0", signature);
  // Passes only because the version is compared before the platforms are looked up: 1.8.0 is below
  // 1.9.0, and the same gap in a 1.9.1 manifest fails above.
  older.erase("platforms");
  EXPECT_FALSE(read_release_manifest(older, "1.9.0")->has_value());
}

}  // namespace
}  // namespace tolm::updates
