// The minisign readers and the check of a file on disk: signatures made here with libsodium,
// each spoilt in one part, malformed files, and the cross-check with the minisign program both
// ways.
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "signing.h"
#include "support/temp_dir.h"

namespace tolm::updates {
namespace {
namespace fs = std::filesystem;
using testing::parts_with;
using testing::SignatureParts;
using testing::SigningKey;

// Signs a small file with freshly generated keys, spoils one part at a time and compares the
// verdict of check_file_signature with the expected one. The check() helper passes key text,
// signature text and file through the readers in that order, so a test of the file's own errors
// needs a readable key and signature first. Malformed texts go to the readers alone. The last test
// runs the minisign program, which holds both the readers and the tests' own sign() against an
// independent implementation instead of only against each other.
constexpr std::string_view kRelease = "#!/bin/sh\necho updated > \"$0.ran\"\n";

void write(const fs::path& path, std::string_view bytes) { tolm::testing::write_file(path, bytes); }

std::string read(const fs::path& path) { return tolm::testing::read_file(path); }

// A failure means that something could not be read; a verdict such as kBadSignature is a
// successful Result. The first step that fails returns its own text, and the file is not looked at
// until both texts have parsed.
Result<SignatureCheck> check(const SigningKey& key, const std::string& signature_text, const fs::path& file) {
  const Result<PublicKey> public_key = read_public_key(key.key_file());
  if (!public_key.ok()) return public_key.failure();
  const Result<SignatureFile> signature = read_signature(signature_text);
  if (!signature.ok()) return signature.failure();
  return check_file_signature(*public_key, *signature, file);
}

TEST(MinisignCheck, EachSpoiltPartOfASignatureIsTold) {
  tolm::testing::TempDir dir;
  const fs::path file = dir.path() / "tolm";
  write(file, kRelease);
  // The id is the seed byte eight times over, but the key pair is random on each run, so
  // expectations cannot rest on exact key or signature bytes.
  const SigningKey key = SigningKey::make(0x11);
  const SigningKey other = SigningKey::make(0x22);
  struct Case {
    const char* label;
    SignatureParts parts;
    SignatureCheck expected;
  };
  // The file signature covers the file's digest; the global one covers those 64 signature bytes
  // followed by the trusted comment. A flip in either, or a written comment that differs from the
  // signed one, therefore gives kBadSignature. The legacy case is correctly signed over the raw
  // file bytes and still gets a verdict of its own. `signed_as` keeps a pointer, so `other` must
  // outlive this table.
  const std::vector<Case> cases = {
      {"untouched", {}, SignatureCheck::kValid},
      {"file signature flipped", parts_with([](auto& p) { p.flip_signature = true; }), SignatureCheck::kBadSignature},
      {"global signature flipped", parts_with([](auto& p) { p.flip_global = true; }), SignatureCheck::kBadSignature},
      {"trusted comment edited",
       parts_with([](auto& p) { p.edited_comment = "timestamp:1765929600\tfile:tolm\tversion:9.9.9"; }),
       SignatureCheck::kBadSignature},
      {"another key id", parts_with([&](auto& p) { p.signed_as = &other; }), SignatureCheck::kOtherKey},
      {"legacy form", parts_with([](auto& p) { p.prehashed = false; }), SignatureCheck::kLegacy},
  };
  for (const Case& c : cases) {
    const Result<SignatureCheck> checked = check(key, testing::sign(key, kRelease, c.parts), file);
    ASSERT_TRUE(checked.ok()) << c.label << ": " << checked.error();
    EXPECT_EQ(*checked, c.expected) << c.label;
  }
  // Signed by another key that carries our id: the signature itself fails.
  SigningKey impostor = SigningKey::make(0x33);
  // With equal ids kOtherKey is ruled out, and the failure has to come from verifying with the
  // public key of `key`.
  impostor.id = key.id;
  EXPECT_EQ(*check(key, testing::sign(impostor, kRelease), file), SignatureCheck::kBadSignature);
  // A byte of the file changed after signing.
  const std::string signature = testing::sign(key, kRelease);
  std::string changed(kRelease);
  // Index 3 is the 'b' of "/bin", which turns into 'c' (0x62 to 0x63). The length stays the same,
  // so only the content gives the change away.
  changed[3] ^= 1;
  write(file, changed);
  EXPECT_EQ(*check(key, signature, file), SignatureCheck::kBadSignature);
}

TEST(MinisignCheck, AFileThatCannotBeReadFailsWithTheSystemsText) {
  tolm::testing::TempDir dir;
  const SigningKey key = SigningKey::make(0x11);
  EXPECT_EQ(check(key, testing::sign(key, kRelease), dir.path() / "missing").error(),
            "No such file or directory (os error 2)");
  // The folder exists, so there is no system error to pass on as for the missing file; it is
  // refused by its type.
  EXPECT_EQ(check(key, testing::sign(key, kRelease), dir.path()).error(), "Unsupported file type.");
}

TEST(MinisignReaders, MalformedFilesAreUnreadable) {
  const SigningKey key = SigningKey::make(0x11);
  const std::string good = testing::sign(key, kRelease);
  const std::string line = key.key_line();
  // Decodes to 64 bytes, the right length for a global signature, so entries that use it whole
  // fail for another reason. The readers verify nothing, which is why plain letters will do.
  const std::string glob = testing::base64(std::string(64, 'g'));
  // Decodes to 2 + 8 + 63 = 73 bytes, one short of the 74 that marker, id and signature take.
  const std::string short_sig = testing::base64("ED" + std::string(8, 'i') + std::string(63, 's'));
  // The length of 74 is right, but the marker is neither "ED" (prehashed) nor "Ed" (legacy).
  const std::string odd_form = testing::base64("EX" + std::string(8, 'i') + std::string(64, 's'));
  // In order: too few lines, a short signature, an unknown marker, a wrong prefix on either
  // comment line, a global signature of 87 base64 characters where 88 are due, a fifth line, and a
  // tail of the same length with characters outside the base64 alphabet.
  const std::vector<std::string> signatures = {
      "",
      "untrusted comment: x\n",
      "untrusted comment: x\n" + short_sig + "\ntrusted comment: t\n" + glob + "\n",
      "untrusted comment: x\n" + odd_form + "\ntrusted comment: t\n" + glob + "\n",
      "comment: x\n" + testing::base64("ED" + std::string(72, 's')) + "\ntrusted comment: t\n" + glob + "\n",
      "untrusted comment: x\n" + testing::base64("ED" + std::string(72, 's')) + "\ncomment: t\n" + glob + "\n",
      "untrusted comment: x\n" + testing::base64("ED" + std::string(72, 's')) + "\ntrusted comment: t\n" +
          glob.substr(1) + "\n",
      good + "extra line\n",
      good.substr(0, good.size() - 6) + "!!!!=\n",
  };
  for (const std::string& text : signatures) {
    EXPECT_EQ(read_signature(text).error(), "The update's signature is not readable.") << text;
  }

  // A key line decodes to 2 + 8 + 32 = 42 bytes. Cutting four characters leaves 39 valid bytes
  // without the marker; "ED" with 40 bytes has the right length but the signature's marker; "Ed"
  // with 41 is one byte too long. The others lack a line or have one too many.
  const std::vector<std::string> keys = {
      "",
      line + "\n",
      "untrusted comment: k\n" + line.substr(4) + "\n",
      "untrusted comment: k\n" + testing::base64("ED" + std::string(40, 'k')) + "\n",
      "untrusted comment: k\n" + testing::base64("Ed" + std::string(41, 'k')) + "\n",
      "untrusted comment: k\n" + line + "\nmore\n",
  };
  for (const std::string& text : keys) EXPECT_EQ(read_public_key(text).error(), kKeyUnreadable) << text;
  EXPECT_EQ(read_configured_key("not base64!").error(), kKeyUnreadable);
  // The outer base64 is fine here, but the text inside has no key line.
  EXPECT_EQ(read_configured_key(testing::base64("untrusted comment: k\n")).error(), kKeyUnreadable);

  // Line breaks of either kind, and a file without its last one, read alike.
  const Result<PublicKey> crlf = read_public_key("untrusted comment: k\r\n" + line);
  ASSERT_TRUE(crlf.ok());
  EXPECT_EQ(crlf->id, read_configured_key(key.configured())->id);
  const Result<SignatureFile> read = read_signature(good);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->prehashed);
  EXPECT_EQ(read->trusted_comment, "timestamp:1765929600\tfile:tolm\tversion:1.9.1");
}

TEST(MinisignReaders, TrustedCommentFieldsAreTabSeparated) {
  struct Case {
    std::string_view comment;
    std::optional<std::string_view> version;
  };
  // The first of two equal names wins. A space does not separate fields, so the fourth comment is
  // one field named "timestamp". A name must match whole, and "version:" gives an empty value
  // where "version" without a colon gives none.
  const std::vector<Case> cases = {
      {"version:1.9.1", "1.9.1"},
      {"timestamp:1\tfile:tolm\tversion:1.9.1", "1.9.1"},
      {"version:1.9.1\tversion:2.0.0", "1.9.1"},
      {"timestamp:1 version:1.9.1", std::nullopt},
      {"myversion:1.9.1", std::nullopt},
      {"version:", ""},
      {"version", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trusted_comment_field(c.comment, "version"), c.version) << c.comment;
}

// Runs a command line of fixed words and paths made here; true when it exits 0.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) == 0; }

TEST(MinisignCrossCheck, SignaturesOfTheMinisignProgramPassAndOursPassIt) {
  ASSERT_TRUE(run("minisign -v")) << "the minisign program is needed (scripts/setup installs it)";
  tolm::testing::TempDir dir;
  const fs::path file = dir.path() / "tolm";
  write(file, kRelease);
  const std::string folder = dir.path().string();

  // Signed by minisign with a trusted comment that names the version.
  ASSERT_TRUE(run("cd '" + folder + "' && minisign -G -W -f -p theirs.pub -s theirs.key"));
  // The doubled backslash leaves \t for printf, which turns it into the real tab that separates
  // the fields. -x keeps this signature away from tolm.minisig, which is written further down.
  ASSERT_TRUE(run("cd '" + folder +
                  "' && minisign -S -s theirs.key -m tolm -x tolm.theirs -t \"$(printf "
                  "'timestamp:1765929600\\tversion:1.9.1')\""));
  const Result<PublicKey> theirs = read_public_key(read(dir.path() / "theirs.pub"));
  ASSERT_TRUE(theirs.ok());
  const Result<SignatureFile> their_signature = read_signature(read(dir.path() / "tolm.theirs"));
  ASSERT_TRUE(their_signature.ok());
  // This also shows that minisign wrote the prehashed form, as the legacy one would give kLegacy.
  EXPECT_EQ(*check_file_signature(*theirs, *their_signature, file), SignatureCheck::kValid);
  EXPECT_EQ(trusted_comment_field(their_signature->trusted_comment, "version"), "1.9.1");
  // The configured form of their key file reads as the same key.
  EXPECT_EQ(read_configured_key(testing::base64(read(dir.path() / "theirs.pub")))->key, theirs->key);

  // Signed here, verified by minisign.
  const SigningKey ours = SigningKey::make(0x44);
  write(dir.path() / "ours.pub", ours.key_file());
  // minisign -V looks for the signature under the file's name plus ".minisig", so this name is
  // fixed.
  write(dir.path() / "tolm.minisig", testing::sign(ours, kRelease));
  EXPECT_TRUE(run("cd '" + folder + "' && minisign -V -p ours.pub -m tolm"));
  write(dir.path() / "tolm.minisig", testing::sign(ours, kRelease, parts_with([](auto& p) { p.flip_global = true; })));
  EXPECT_FALSE(run("cd '" + folder + "' && minisign -V -p ours.pub -m tolm")) << "minisign checks what it is given";
}

}  // namespace
}  // namespace tolm::updates
