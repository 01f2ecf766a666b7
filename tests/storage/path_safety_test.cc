/*
 * Exercises the checks a path passes before storage code uses it. The first test feeds plain
 * strings to safe_relative_path and compares the returned path or the exact error text. The others
 * build real folders and directory links in temporary directories, then ask refuse_links,
 * refuse_links_naming or read_text_capped about paths through them. The guard passed along is
 * rooted at a data directory, and that root decides how strict the link check is: beneath it a
 * link anywhere on the way is refused, outside it just the named item counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/storage.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
constexpr const char* kPathLinksRefused = "Links and junctions are not permitted here.";
namespace fs = std::filesystem;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

constexpr const char* kFilePath = "Unsafe file path.";
constexpr const char* kArchivePath = "Unsafe archive path.";
constexpr const char* kReserved = "Reserved Windows filename.";

// Separators are unified first, so a backslash counts as a slash and "\server\share" is rooted.
// When two rules apply, the table pins which message wins: "aux /x" is refused for its trailing
// space, not as a reserved name. Reserved names match in any case and with extensions, yet COM10
// and .con pass.
TEST(SafeRelativePath, Table) {
  struct Case {
    // A std::string, because one case holds a NUL byte in the middle and a C string would end
    // there.
    std::string text;
    const char* expected;  // the path, or one of the messages above
  } cases[] = {
      {"mods/sodium.jar", "mods/sodium.jar"},
      {"mods\\sodium.jar", "mods/sodium.jar"},
      {"mods//sodium.jar/", "mods/sodium.jar"},
      {"mods\\\\sodium.jar\\", "mods/sodium.jar"},
      {"console/COM10/.con/conx.txt", "console/COM10/.con/conx.txt"},
      {"a\x7F"
       "b/\xC3\xA9t\xC3\xA9",
       "a\x7F"
       "b/\xC3\xA9t\xC3\xA9"},
      {"", kFilePath},
      {"/etc/passwd", kFilePath},
      {"\\server\\share", kFilePath},
      {"C:x", kFilePath},
      {"C:\\Windows", kFilePath},
      {"saves/a:b", kFilePath},
      {std::string("a\0b", 3), kFilePath},
      {".", kArchivePath},
      {"saves/../x", kArchivePath},
      {"../x", kArchivePath},
      {"saves/world.", kArchivePath},
      {"saves/world ", kArchivePath},
      {"what?.txt", kArchivePath},
      {"a<b", kArchivePath},
      {"a>b", kArchivePath},
      {"a\"b", kArchivePath},
      {"a|b", kArchivePath},
      {"a*b", kArchivePath},
      {"tab\there", kArchivePath},
      {"aux /x", kArchivePath},
      {"con.txt", kReserved},
      {"saves/Aux", kReserved},
      {"com0", kReserved},
      {"x/LPT9.log.txt", kReserved},
      {"nul", kReserved},
      {"PRN.tar.gz", kReserved},
  };
  for (const Case& c : cases) {
    const Result<fs::path> result = safe_relative_path(c.text);
    // A text accepted by mistake still fails, since its path is then compared with the expected
    // message.
    if (result.ok()) {
      EXPECT_EQ(result->generic_string(), c.expected) << "text: " << c.text;
    } else {
      EXPECT_EQ(result.error(), c.expected) << "text: " << c.text;
    }
  }
}

TEST(RefuseLinks, InsideTheDataDirectoryEveryComponentFromTheRootDown) {
  TempDataDir data;
  TempDir elsewhere;
  fs::create_directories(data / "games/real");
  fs::create_directory_symlink(elsewhere.path(), data / "games/linked");
  // Missing components are no error, so a path can be checked before it is created.
  EXPECT_TRUE(refuse_links(data.links(), data / "games/real/not/yet/there.json").ok());
  EXPECT_EQ(refuse_links(data.links(), data / "games/linked").error(), kPathLinksRefused);
  EXPECT_EQ(refuse_links(data.links(), data / "games/linked/a/b").error(), kPathLinksRefused);
  // Resolved on paper this is games/linked/x, and the link is found on that way too.
  EXPECT_EQ(refuse_links(data.links(), data / "games/real/../linked/x").error(), kPathLinksRefused);
  // The system follows the link before it climbs back: checked as given, not resolved on paper.
  EXPECT_EQ(refuse_links(data.links(), data / "games/linked/../real/x").error(), kPathLinksRefused);
  EXPECT_TRUE(refuse_links(data.links(), data / "games/./real//x").ok());
}

// The naming form finds the same links and names the first one on the way, not the path asked for.
TEST(RefuseLinks, TheNamingFormNamesTheLinkItFound) {
  TempDataDir data;
  TempDir elsewhere;
  fs::create_directories(data / "games/real");
  fs::create_directory_symlink(elsewhere.path(), data / "games/real/saves");
  EXPECT_TRUE(refuse_links_naming(data.links(), data / "games/real/mods/a.jar").ok());
  // Both calls below expect this same text, although the second asks for a file two levels beneath
  // the link.
  const std::string named = (data / "games/real/saves").string() + ": " + kPathLinksRefused;
  EXPECT_EQ(refuse_links_naming(data.links(), data / "games/real/saves").error(), named);
  EXPECT_EQ(refuse_links_naming(data.links(), data / "games/real/saves/world/level.dat").error(), named);
}

TEST(RefuseLinks, TheDataDirectoryItselfAsALink) {
  TempDir base;
  fs::create_directory(base / "real");
  fs::create_directory_symlink(base / "real", base / "data");
  // The root itself is part of the check: the link is data, not state.json.
  EXPECT_EQ(refuse_links(LinkGuard(base / "data"), base / "data/state.json").error(), kPathLinksRefused);
}

TEST(RefuseLinks, ALinkedFolderAboveTheDataDirectoryIsAccepted) {
  // /home -> /var/home: the data directory is reached through a link that is the user's own.
  TempDir base;
  fs::create_directories(base / "var/home/data/games/real");
  fs::create_directory_symlink(base / "var/home", base / "home");
  const LinkGuard links(base / "home/data");
  EXPECT_TRUE(refuse_links(links, base / "home/data/games/real/options.txt").ok());
  // Created through home, this link lands in var/home/data/games. It lies beneath the root, so it
  // is refused while the home link above stays accepted.
  fs::create_directory_symlink(base / "var", base / "home/data/games/linked");
  EXPECT_EQ(refuse_links(links, base / "home/data/games/linked/x").error(), kPathLinksRefused);
}

TEST(RefuseLinks, OutsideTheDataDirectoryOnlyTheNamedItem) {
  TempDataDir data;
  TempDir outside;
  fs::create_directory(outside / "real");
  // A linked ancestor outside the data directory (a symlinked home, say) is accepted.
  fs::create_directory_symlink(outside / "real", outside / "home");
  EXPECT_TRUE(refuse_links(data.links(), outside / "home/instance").ok());
  // The same link that was accepted as an ancestor is refused once it is the item asked for.
  EXPECT_EQ(refuse_links(data.links(), outside / "home").error(), kPathLinksRefused);
}

TEST(ReadTextCapped, OnlySmallRegularUtf8FilesOutsideLinks) {
  TempDataDir data;
  // The cap is inclusive: exactly kTextReadCap bytes are read, one more gives no text.
  write_file(data / "exact.txt", std::string(kTextReadCap, 'a'));
  write_file(data / "over.txt", std::string(kTextReadCap + 1, 'a'));
  // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here, so the content
  // is invalid.
  write_file(data / "latin1.txt", "caf\xE9");
  write_file(data / "ok.cfg", "name=Grüße\n");
  fs::create_directory(data / "folder");
  TempDir elsewhere;
  write_file(elsewhere / "inside.txt", "hidden");
  fs::create_directory_symlink(elsewhere.path(), data / "junction");

  EXPECT_EQ(read_text_capped(data.links(), data / "exact.txt")->size(), kTextReadCap);
  EXPECT_FALSE(read_text_capped(data.links(), data / "over.txt"));
  EXPECT_FALSE(read_text_capped(data.links(), data / "latin1.txt"));
  EXPECT_EQ(read_text_capped(data.links(), data / "ok.cfg"), "name=Grüße\n");
  EXPECT_FALSE(read_text_capped(data.links(), data / "folder"));
  EXPECT_FALSE(read_text_capped(data.links(), data / "missing.txt"));
  EXPECT_FALSE(read_text_capped(data.links(), data / "junction/inside.txt"));
}

}  // namespace
}  // namespace tolm::storage
