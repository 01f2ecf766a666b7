/*
 * Checks how version documents are keyed, merged over a parent, followed along their inheritsFrom
 * links and located through a manifest. Most tests are tables of named cases whose results are
 * compared whole, so a member that changes unasked fails a case just as a wrong library does. The
 * chain test supplies documents from memory and records each id asked for, which lets it check the
 * merged document and the number of loads together. Error texts are compared exactly, so rewording
 * one in the catalog code means changing it here too.
 */
#include "catalog/version_metadata.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tolm::catalog {
namespace {
using Json = nlohmann::json;

// Reduces a library list to its names in their order, so one comparison shows both which entries
// survived and where they ended up. An entry without a name becomes "-" and so still holds its
// place.
Json names_of(const Json& libraries) {
  Json names = Json::array();
  for (const Json& library : libraries) names.push_back(library.contains("name") ? library["name"] : Json("-"));
  return names;
}

// The key is the name up to its last colon, which drops the version from a plain coordinate. With
// a classifier at the end the cut falls after the version instead, so
// "org.lwjgl:lwjgl:3.3.1:natives-linux" keeps 3.3.1 in its key. A name without a colon is its own
// key, and a name that is absent or not text gives the empty key.
TEST(VersionMetadata, LibraryKeys) {
  struct Case {
    Json library;
    const char* key;
  } cases[] = {
      {{{"name", "org.lwjgl:lwjgl:3.3.1"}}, "org.lwjgl:lwjgl"},
      {{{"name", "org.lwjgl:lwjgl:3.3.1:natives-linux"}}, "org.lwjgl:lwjgl:3.3.1"},
      {{{"name", "plain"}}, "plain"},
      {{{"name", 7}}, ""},
      {Json::object(), ""},
  };
  // These cases carry no label, so the library's own text identifies the one that failed.
  for (const Case& c : cases) EXPECT_EQ(library_key(c.library), c.key) << c.library.dump();
}

TEST(VersionMetadata, AChildMergesOverItsParent) {
  // This parent holds a library of each naming style the cases need: versioned, with a classifier,
  // and without any colon. The extra "other" member of "arguments" is there to show what happens
  // to members besides "jvm" and "game".
  const Json parent = R"({
    "id": "1.20.1", "mainClass": "net.minecraft.client.main.Main", "assets": "5",
    "arguments": {"jvm": ["-cp", "${classpath}"], "game": ["--username", "${auth_player_name}"], "other": 1},
    "libraries": [{"name": "org.ow2.asm:asm:9.3"}, {"name": "com.mojang:logging:1.1.1"},
                  {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux"}, {"name": "plain"}, {"name": "x:y:1"}]
  })"_json;
  struct Case {
    const char* name;
    Json parent;
    Json child;
    Json expected;
  } cases[] = {
      {"a replaced library goes after the parent's that stay", parent,
       R"({"libraries": [{"name": "org.ow2.asm:asm:9.5"}]})"_json,
       [&] {
         // Starting from a copy of the parent makes the case also check that "id", "mainClass",
         // "assets" and "arguments" pass through untouched.
         Json merged = parent;
         // Both asm entries have the key "org.ow2.asm:asm", so 9.3 leaves the front and 9.5 joins
         // at the end. Array order counts in the comparison.
         merged["libraries"] =
             R"([{"name": "com.mojang:logging:1.1.1"}, {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux"},
                                   {"name": "plain"}, {"name": "x:y:1"}, {"name": "org.ow2.asm:asm:9.5"}])"_json;
         return merged;
       }()},
      {"a classifier keys by version; a later child entry replaces an earlier one", parent,
       R"({"libraries": [{"name": "org.lwjgl:lwjgl:3.3.1:natives-windows"}, {"name": "x:y:2"}, {"name": "x:y:3"}]})"_json,
       [&] {
         Json merged = parent;
         // The Linux and Windows natives share the key "org.lwjgl:lwjgl:3.3.1", so one replaces
         // the other. Child entries also act on each other: x:y:2 removes x:y:1, then x:y:3
         // removes x:y:2, and a single x:y entry is left.
         merged["libraries"] = R"([{"name": "org.ow2.asm:asm:9.3"}, {"name": "com.mojang:logging:1.1.1"},
                                   {"name": "plain"}, {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows"},
                                   {"name": "x:y:3"}])"_json;
         return merged;
       }()},
      {"a parent name without ':' has the empty key, a child's its whole name", parent,
       R"({"libraries": [{"name": "plain"}, {"url": "https://maven.fabricmc.net/"}]})"_json,
       [&] {
         Json merged = parent;
         // Neither "plain" is expected to survive. The child's last entry has no name and
         // therefore the empty key, which clears the parent's "plain" and also the one the child
         // added just before it.
         merged["libraries"] = R"([{"name": "org.ow2.asm:asm:9.3"}, {"name": "com.mojang:logging:1.1.1"},
                                   {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux"}, {"name": "x:y:1"},
                                   {"url": "https://maven.fabricmc.net/"}])"_json;
         return merged;
       }()},
      {"game-only arguments are appended and the jvm ones kept", parent,
       R"({"arguments": {"game": ["--quickPlay"], "other": 2}, "mainClass": "net.fabricmc.Knot",
           "inheritsFrom": "1.20.1", "id": "fabric-1.20.1"})"_json,
       [&] {
         Json merged = parent;
         // Only "game" grows here. "other" keeps the parent's 1 although the child says 2, while
         // the top-level members, "id" and "inheritsFrom" included, take the child's values.
         merged["arguments"]["game"].push_back("--quickPlay");
         merged["mainClass"] = "net.fabricmc.Knot";
         merged["inheritsFrom"] = "1.20.1";
         merged["id"] = "fabric-1.20.1";
         return merged;
       }()},
      {"arguments over a parent without them; non-list members count as empty",
       R"({"minecraftArguments": "--username x", "arguments": "odd"})"_json,
       R"({"arguments": {"jvm": ["-Dx=1"], "game": {"not": "a list"}}})"_json,
       R"({"minecraftArguments": "--username x", "arguments": {"jvm": ["-Dx=1"], "game": []}})"_json},
      {"libraries that are not a list count as empty", R"({"libraries": 3})"_json,
       R"({"libraries": [{"name": "a:b:1"}]})"_json, R"({"libraries": [{"name": "a:b:1"}]})"_json},
      {"a child that is not an object is dropped", parent, R"(["x"])"_json, parent},
      {"a parent that is not an object stays", R"([1])"_json, R"({"mainClass": "M"})"_json, R"([1])"_json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge hands back a document without any error to check, so odd input has to turn into
    // some value. "arguments": "odd" under a child with one jvm entry, for example, becomes an
    // object with that entry and an empty "game" list.
    const Json merged = merge_libraries(c.parent, c.child);
    EXPECT_EQ(merged, c.expected) << merged.dump();
  }
}

// A loader over documents "v0" .. "v<deepest>", each inheriting the next, the deepest none.
struct ChainLoader {
  // The index of the last document, so the chain holds deepest + 1 documents.
  size_t deepest;
  std::vector<std::string> loaded;

  Result<Json> operator()(std::string_view id) {
    loaded.emplace_back(id);
    // Skips the "v", so "v3" gives 3. std::stoul throws when no number follows, so ids must keep
    // this form.
    const size_t level = std::stoul(std::string(id.substr(1)));
    // Each level brings a library with a key of its own, such as "lib:level3", so no level
    // replaces another and the merged list shows every level that was read.
    Json document = {{"id", id}, {"libraries", {{{"name", "lib:level" + std::to_string(level) + ":1"}}}}};
    if (level < deepest) document["inheritsFrom"] = "v" + std::to_string(level + 1);
    return document;
  }
};

// The limit counts parents and not documents: v0 with eight ancestors resolves, and a ninth
// ancestor is an error.
TEST(VersionMetadata, InheritanceIsFollowedToEightLevels) {
  ChainLoader nine{8, {}};
  // The lambda refers to the local loader. If a copy were passed and called instead, the ids would
  // be recorded in the copy and the count below would see none.
  const Result<Json> resolved = resolve_version_chain("v0", [&](std::string_view id) { return nine(id); });
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(nine.loaded.size(), 9u);
  EXPECT_EQ((*resolved)["id"], "v0");
  // The nearest document wins for plain members, so v0's own link stays although v1 to v7 have
  // links too.
  EXPECT_EQ((*resolved)["inheritsFrom"], "v1");
  // A child's libraries go after its parent's, so the deepest level comes first and v0's library
  // last.
  EXPECT_EQ(names_of((*resolved)["libraries"]),
            Json({"lib:level8:1", "lib:level7:1", "lib:level6:1", "lib:level5:1", "lib:level4:1", "lib:level3:1",
                  "lib:level2:1", "lib:level1:1", "lib:level0:1"}));

  ChainLoader ten{9, {}};
  const Result<Json> too_deep = resolve_version_chain("v0", [&](std::string_view id) { return ten(id); });
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(), "Version inheritance is too deep.");
  EXPECT_EQ(ten.loaded.size(), 9u);  // the tenth document is never asked for

  // A loader's failure must come out with its text unchanged. The return type is written out
  // because one branch returns a document and the other a failure.
  const Result<Json> missing = resolve_version_chain("a", [](std::string_view id) -> Result<Json> {
    if (id == "a") return Json{{"inheritsFrom", "gone"}};
    return fail("Version is not in the official manifest");
  });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Version is not in the official manifest");
}

// The id ends up in the cache path, so an entry that is listed and complete is still refused when
// its id could not serve as a file name, as with "../x" and "con".
TEST(VersionMetadata, TheManifestNamesWhereAVersionComesFrom) {
  // A complete entry with the same id as the one placed before it in the first case. If the later
  // entry were taken, the checksum would be "ab" and not "first".
  const Json good = {
      {"id", "1.20.1"}, {"url", "https://piston-meta.mojang.com/v1/packages/ab/1.20.1.json"}, {"sha1", "ab"}};
  struct Case {
    const char* name;
    // The JSON library reads a braced list of pairs that each start with text as an object.
    // {{"id", "1.20.1"}} therefore makes "versions" an object, which is what the "no versions
    // list" case needs.
    Json manifest;
    std::string id;
    const char* message;  // nullptr: read
  } cases[] = {
      {"the first entry of the id",
       {{"versions", {{{"id", "1.20.1"}, {"url", "u"}, {"sha1", "first"}}, good}}},
       "1.20.1",
       nullptr},
      {"no versions list", {{"versions", {{"id", "1.20.1"}}}}, "1.20.1", "Invalid manifest"},
      {"not listed", {{"versions", {good}}}, "1.20.2", "Version is not in the official manifest"},
      {"an id that is not text never matches",
       {{"versions", {{{"id", 1}, {"url", "u"}, {"sha1", "s"}}}}},
       "1",
       "Version is not in the official manifest"},
      {"no checksum", {{"versions", {{{"id", "x"}, {"url", "u"}}}}}, "x", "Missing metadata checksum"},
      {"an unsafe id", {{"versions", {{{"id", "../x"}, {"url", "u"}, {"sha1", "s"}}}}}, "../x", "Unsafe archive path."},
      {"a Windows device name",
       {{"versions", {{{"id", "con"}, {"url", "u"}, {"sha1", "s"}}}}},
       "con",
       "Reserved Windows filename."},
      {"no address", {{"versions", {{{"id", "x"}, {"sha1", "s"}}}}}, "x", "Missing metadata URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<VersionSource> source = read_version_source(c.manifest, c.id);
    if (c.message == nullptr) {
      ASSERT_TRUE(source.ok()) << source.error();
      // The expected source can be fixed here because only the first case succeeds. A second
      // successful case would need expected values of its own.
      EXPECT_EQ(*source, (VersionSource{"u", "first", "cache/versions/1.20.1/version.json"}));
    } else {
      ASSERT_FALSE(source.ok());
      EXPECT_EQ(source.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace tolm::catalog
