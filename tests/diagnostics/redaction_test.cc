// The redaction of texts that carry a launch's data out of memory: known secrets and patterns.
#include "diagnostics/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tolm::diagnostics {
namespace {

TEST(RedactText, KnownSecretsOfThreeOrMoreBytes) {
  EXPECT_EQ(redact_text("--accessToken tok123 --username Steve, Steve!", {{"tok123"}, {"Steve"}}),
            "--accessToken [REDACTED] --username [REDACTED], [REDACTED]!");
  // An offline profile's token "0" and a two-letter name would garble every number and word: the
  // token goes only as the value of its argument.
  EXPECT_EQ(redact_text("--accessToken 0 --username Al 2048", {{"0"}, {"Al"}}),
            "--accessToken [REDACTED] --username Al 2048");
  EXPECT_EQ(redact_text("abc", {{"abc"}, {}}), "[REDACTED]");
  EXPECT_EQ(redact_text("abc", {{}, {"abc"}}), "[REDACTED]");
  EXPECT_EQ(redact_text("", {{"secret"}, {"name"}}), "");
  EXPECT_EQ(redact_text("aaaa", {{"aa"}, {"aa"}}), "aaaa");
  EXPECT_EQ(redact_text("aaaaaa", {{"aaa"}, {}}), "[REDACTED][REDACTED]");
  EXPECT_EQ(redact_text("no secrets here", {}), "no secrets here");
}

// A token is hidden wherever it stands, so a text that glues it to other characters (a URL
// query, percent-encoding) still loses it.
TEST(RedactText, ValuesAreHiddenInsideWords) {
  EXPECT_EQ(redact_text("t=%3Dtok123abc&x", {{"tok123"}, {}}), "t=%3D[REDACTED]abc&x");
  EXPECT_EQ(redact_text("a.tok123.b", {{"tok123"}, {}}), "a.[REDACTED].b");
}

// A name is hidden where it stands as a word of its own: an ordinary word chosen as a name
// ("java") leaves the words that hold it alone, and a JSON key stays a key.
TEST(RedactText, NamesAreHiddenAsWholeWords) {
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"java", "[REDACTED]"},
      {"Setting user: java", "Setting user: [REDACTED]"},
      {"<java> hi, java!", "<[REDACTED]> hi, [REDACTED]!"},
      {"javac myjava_home -Djava.home=x java2", "javac myjava_home -Djava.home=x java2"},
      // Dots separate words: the player's name before one is still the name.
      {"java.lang.OutOfMemoryError", "[REDACTED].lang.OutOfMemoryError"},
      {"javajava java", "javajava [REDACTED]"},
      // A letter of any script continues the word; other punctuation does not.
      {"javaé 本java java’s", "javaé 本java [REDACTED]’s"},
      {R"({"java": "java", "x":"java"})", R"({"java": "[REDACTED]", "x":"[REDACTED]"})"},
      {"\"java\"\n  : 17, \"java\"", "\"java\"\n  : 17, \"[REDACTED]\""},
      // Letter case matters.
      {"Java JAVA", "Java JAVA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, {{}, {"java"}}), c.expected) << c.text;
  }
}

TEST(RedactText, PlayersAreHiddenByNameAndUuid) {
  KnownSecrets secrets;
  add_player(secrets, "Bob", "0F8FAD5B-D9CB-469F-A165-70867728950E");
  add_player(secrets, "Al", "not a uuid");
  EXPECT_EQ(secrets.names, (std::vector<std::string>{"Bob", "0f8fad5b-d9cb-469f-a165-70867728950e",
                                                     "0f8fad5bd9cb469fa16570867728950e", "Al"}));
  EXPECT_EQ(redact_text("--username Bob --uuid 0f8fad5bd9cb469fa16570867728950e Al Bobby bob", secrets),
            "--username [REDACTED] --uuid [REDACTED] Al Bobby bob");
  EXPECT_EQ(redact_text("profile 0f8fad5b-d9cb-469f-a165-70867728950e", secrets), "profile [REDACTED]");
  EXPECT_EQ(redact_text("saved playerdata/0f8fad5b-d9cb-469f-a165-70867728950e.dat", secrets),
            "saved playerdata/[REDACTED].dat");
}

// The patterns, each on its own and where they meet; "\u00a0" and the other Unicode spaces
// separate like an ASCII space.
TEST(RedactText, Patterns) {
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Authorization: Bearer x.y", "Authorization: [REDACTED]"},
      {"authorization=bearer\tabc rest", "authorization=[REDACTED] rest"},
      {R"("refresh_token": "abc")", R"("refresh_token": "[REDACTED]")"},
      {R"({"access_token":"abc","x":1})", R"({"access_token":"[REDACTED]","x":1})"},
      {"accesstoken=a} refresh-token=b identityToken:c RpsTicket=d",
       "accesstoken=[REDACTED]} refresh-token=[REDACTED] identityToken:[REDACTED] RpsTicket=[REDACTED]"},
      {"client_secret=abc,rest", "client_secret=[REDACTED],rest"},
      {"CLIENT_SECRET abc", "CLIENT_SECRET [REDACTED]"},
      // A key without a separator is only a word.
      {"client_secretabc", "client_secretabc"},
      {"accessToken: eyJa.b.c", "accessToken: [REDACTED]"},
      {"token eyJa.b.c here", "token [TOKEN] here"},
      {"eyJa.b", "eyJa.b"},
      {"--accessToken 0123abc --version 1.20", "--accessToken [REDACTED] --version 1.20"},
      {"--ACCESSTOKEN\nabc", "--ACCESSTOKEN\n[REDACTED]"},
      {"mail bob.s+x@example.co.uk now", "mail [EMAIL] now"},
      {"a@b.c", "a@b.c"},
      {"at@host", "at@host"},
      {R"(C:\Users\bob\x)", R"(C:\Users\[USER]\x)"},
      {"c:/USERS/bob/x", "c:/USERS/[USER]/x"},
      {R"(d:\\users\\bob "q")", R"(d:\\users\\[USER] "q")"},
      {"/home/bob/.minecraft", "/home/[USER]/.minecraft"},
      {"/var/home/bob x /home/ann", "/var/home/[USER] x /home/[USER]"},
      {R"("/home/bob")", R"("/home/[USER]")"},
      {"/homes/bob /home/", "/homes/bob /home/"},
      // Unicode white space: no-break space, ideographic space, line separator, next line.
      {"access_token:\u00a0abc\u00a0rest", "access_token:\u00a0[REDACTED]\u00a0rest"},
      {"Authorization:\u3000Bearer\u2028abc", "Authorization:\u3000[REDACTED]"},
      {"--accessToken\u0085abc\u2003x", "--accessToken\u0085[REDACTED]\u2003x"},
      {"/home/bob\u00a0x", "/home/[USER]\u00a0x"},
      // A zero-width space is no white space: it stays part of the value.
      {"client_secret=ab\u200bcd e", "client_secret=[REDACTED] e"},
      // Letter case folds the Unicode way: the Kelvin sign is a "k".
      {"ACCESS_TO\u212aEN=abc", "ACCESS_TO\u212aEN=[REDACTED]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, {}), c.expected) << c.text;
  }
}

// What real game output, sign-in replies and support texts carry: each token, key and user
// folder in the forms that the game, its loaders and the services print them.
TEST(RedactText, SecretsInTheFormsTheyArePrinted) {
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // The loader's list of game arguments, and the launch plan's JSON array.
      {"with arguments [--username, Dev, --accessToken, 7a6b5c4d3e2f, --userType, msa]",
       "with arguments [--username, Dev, --accessToken, [REDACTED], --userType, msa]"},
      {"[--version, 1.20.1, --accessToken, 7a6b5c4d3e2f]", "[--version, 1.20.1, --accessToken, [REDACTED]]"},
      {"    \"--accessToken\",\n    \"7a6b5c4d3e2f\",\n    \"--userType\"",
       "    \"--accessToken\",\n    \"[REDACTED]\",\n    \"--userType\""},
      // Microsoft account tokens, bare and in a query.
      {"refresh M.C532_BAY.0.U.-CkGq9!zP*xYw$AbC2 done", "refresh [TOKEN] done"},
      {"saved M.R3_BAY.-CR9fKq.x!*", "saved [TOKEN]"},
      {"/?code=M.C507_BAY.2.U.ab12-cd&state=x", "/?code=[TOKEN]&state=x"},
      {"FM.C5_BAY.x M.C5_abc", "FM.C5_BAY.x M.C5_abc"},
      // Xbox Live: the user hash and the encrypted token of the authorization, and the same in the
      // reply's identityToken; a bare encrypted token (five parts, the second may be empty).
      {"Authorization: XBL3.0 x=1234567890123456789;eyJlbmMiOiJB.a2V5.aXY.Y3Q.dGFn", "Authorization: [REDACTED]"},
      {R"({"identityToken": "XBL3.0 x=1234;eyJlbmMi.a2V5.aXY.Y3Q.dGFn", "ok": 1})",
       R"({"identityToken": "[REDACTED]", "ok": 1})"},
      {"got eyJlbmMi..aXY.Y3Q.dGFn and eyJhbGci.a2V5.aXY.Y3Q.dGFn.", "got [TOKEN] and [TOKEN]."},
      {"(Session ID is token:7a6b5c4d:0f8fad5bd9cb469fa16570867728950e)", "(Session ID is [REDACTED])"},
      // CurseForge's key as a header and as JSON.
      {"x-api-key: $2a$10$bL4bIL5pUWqfcO7KQtnMRe", "x-api-key: [REDACTED]"},
      {R"({"X-Api-Key":"$2a$10$bL4b","q":1})", R"({"X-Api-Key":"[REDACTED]","q":1})"},
      // Home folders where a path begins; a folder "home" deeper in a path keeps what follows it.
      {"/Users/bob/Library/Application Support/minecraft", "/Users/[USER]/Library/Application Support/minecraft"},
      {"cp=/home/bob/a.jar:/home/ann/b.jar,/Users/eve;x", "cp=/home/[USER]/a.jar:/home/[USER]/b.jar,/Users/[USER];x"},
      {"/tmp/x/home/games/x /srv/Users/shared", "/tmp/x/home/games/x /srv/Users/shared"},
      {"file:///home/bob/x", "file:///home/[USER]/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, {}), c.expected) << c.text;
    EXPECT_EQ(redact_text_at_once(c.text, {}), c.expected) << c.text;
  }
}

// A long text is read in stretches of lines; a match still runs over a line end where a key's
// separator or the white space after "Bearer" does, however the lines fall.
TEST(RedactText, MatchesOverLineEndsAsInOnePiece) {
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a\nAuthorization:\n\n  abc\nb\n", "a\nAuthorization:\n\n  [REDACTED]\nb\n"},
      {"x\naccess_token\n= abc rest\n", "x\naccess_token\n= [REDACTED] rest\n"},
      {"x\nAuthorization: Bearer\nabc\n", "x\nAuthorization: [REDACTED]\n"},
      {"x\n--accessToken \n\nabc\ny\n", "x\n--accessToken \n\n[REDACTED]\ny\n"},
      {"x\nACCESS_TO\u212aEN=\nabc\n", "x\nACCESS_TO\u212aEN=\n[REDACTED]\n"},
      {"x\nclient_secret=\u00a0\nabc\n", "x\nclient_secret=\u00a0\n[REDACTED]\n"},
      // A value ends at its line; the next line is read on its own.
      {"client_secret=abc\ndef /home/bob\n", "client_secret=[REDACTED]\ndef /home/[USER]\n"},
      {"bob@example.com\n/home/bob", "[EMAIL]\n/home/[USER]"},
      {"token\nplain\nlines\n", "token\nplain\nlines\n"},
      {"x\nAuthorization: XBL3.0\nx=1;abc\ny\n", "x\nAuthorization: [REDACTED]\ny\n"},
      {"[--accessToken,\nabc]\n", "[--accessToken,\n[REDACTED]]\n"},
      {"  \"--accessToken\",\n  \"abc\"\n", "  \"--accessToken\",\n  \"[REDACTED]\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, {}), c.expected) << c.text;
    EXPECT_EQ(redact_text_at_once(c.text, {}), c.expected) << c.text;
  }
  // A known value over a line end is hidden whole.
  EXPECT_EQ(redact_text("a\nsec\nret\nb\n", {{"sec\nret"}, {}}), "a\n[REDACTED]\nb\n");
}

// A value the caller passes is hidden before the patterns read the text, even one that matches
// none of them (an opaque token).
TEST(RedactText, ExtraValuesComeBeforeThePatterns) {
  EXPECT_EQ(redact_text("opaque:XyZ123 and XyZ123", {{"XyZ123"}, {}}), "opaque:[REDACTED] and [REDACTED]");
  EXPECT_EQ(redact_text("/home/bob/ seen by bob@example.com", {{}, {"bob"}}),
            "/home/[USER]/ seen by [REDACTED]@example.com");
}

TEST(RedactText, TheHomeFolderGivenAtStartIsHiddenAnywhere) {
  const KnownSecrets carol{.values = {}, .names = {}, .home = HomeFolder("/srv/users/carol/")};
  const struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/srv/users/carol/.minecraft", "/srv/users/[USER]/.minecraft"},
      {"cd /srv/users/carol", "cd /srv/users/[USER]"},
      {R"("/srv/users/carol" /srv/users/carol x)", R"("/srv/users/[USER]" /srv/users/[USER] x)"},
      // Another folder whose name begins like it, and the name elsewhere, stay.
      {"/srv/users/carola carol", "/srv/users/carola carol"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_text(c.text, carol), c.expected) << c.text;
  }
  // A home folder named "home" is hidden once, and what lies below it stays.
  EXPECT_EQ(redact_text("/tmp/x/home/games/x", {.values = {}, .names = {}, .home = HomeFolder("/tmp/x/home")}),
            "/tmp/x/[USER]/games/x");
}

// The home folder is a value of each caller's secrets: two callers with two home folders, and one
// with none, redact the same text each their own way, at once.
TEST(RedactText, EachCallerHidesTheHomeFolderItWasGiven) {
  const KnownSecrets carol{.values = {}, .names = {}, .home = HomeFolder("/srv/users/carol")};
  const KnownSecrets dave{.values = {}, .names = {}, .home = HomeFolder("/data/dave")};
  const std::string text = "/srv/users/carol/a\n/data/dave/b\n";
  std::string for_carol, for_dave, for_nobody;
  std::thread first([&] { for_carol = redact_text(text, carol); });
  std::thread second([&] { for_dave = redact_text_at_once(text, dave); });
  for_nobody = redact_text(text, {});
  first.join();
  second.join();
  EXPECT_EQ(for_carol, "/srv/users/[USER]/a\n/data/dave/b\n");
  EXPECT_EQ(for_dave, "/srv/users/carol/a\n/data/[USER]/b\n");
  EXPECT_EQ(for_nobody, text);
}

TEST(RedactText, AHomeFolderThatIsNoAbsoluteFolderOutsideHomeHidesNothingMore) {
  for (const char* home : {"", "relative/bob", "/", "/home/erin", "/var/home/erin/", "//"}) {
    EXPECT_EQ(HomeFolder(home).pattern(), nullptr) << home;
  }
  EXPECT_EQ(HomeFolder().pattern(), nullptr);
  EXPECT_NE(HomeFolder("/bob").pattern(), nullptr);
  EXPECT_EQ(redact_text("/bob/.minecraft and /home/erin/x", {.values = {}, .names = {}, .home = HomeFolder("/bob")}),
            "/[USER]/.minecraft and /home/[USER]/x");
}

}  // namespace
}  // namespace tolm::diagnostics
