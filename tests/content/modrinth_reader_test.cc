// The reading of a Modrinth version's file objects, which the planner, the update and the modpack
// download all download from: which file is chosen, and which members are believed.
#include "content/modrinth_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolm::content {
namespace {
using nlohmann::json;

// Feeds hand-made JSON to the two reading functions, with no network or fixture. The first test
// runs a table of version objects through primary_file and compares the filename chosen, or the
// lack of a file; the second gives single file objects to read_modrinth_file and checks each
// member. Members of the wrong type are treated as missing, not as errors.
struct ChoiceCase {
  const char* label;
  json version;
  std::optional<std::string> filename;  // of the chosen file; none: no file is chosen
};

TEST(ModrinthFile, ThePrimaryFileElseTheFirstIsChosen) {
  const ChoiceCase cases[] = {
      {"primary second", {{"files", {{{"filename", "a.jar"}}, {{"filename", "b.jar"}, {"primary", true}}}}}, "b.jar"},
      {"first of two primaries",
       {{"files", {{{"filename", "a.jar"}, {"primary", true}}, {{"filename", "b.jar"}, {"primary", true}}}}},
       "a.jar"},
      {"none primary", {{"files", {{{"filename", "a.jar"}, {"primary", false}}, {{"filename", "b.jar"}}}}}, "a.jar"},
      {"primary as text",
       {{"files", {{{"filename", "a.jar"}}, {{"filename", "b.jar"}, {"primary", "true"}}}}},
       "a.jar"},
      {"no files", {{"files", json::array()}}, std::nullopt},
      {"files not a list", {{"files", {{"filename", "a.jar"}}}}, std::nullopt},
      {"no version object", json::array(), std::nullopt},
  };
  for (const ChoiceCase& c : cases) {
    // Just the boolean true marks a primary file: with "true" as text on b.jar, the choice falls
    // back to a.jar, the first.
    const std::optional<ModrinthFile> file = primary_file(c.version);
    ASSERT_EQ(file.has_value(), c.filename.has_value()) << c.label;
    // A row that expects no file is done here; going on would read an empty optional.
    if (!file) continue;
    EXPECT_EQ(file->filename, c.filename) << c.label;
  }
}

TEST(ModrinthFile, OnlyTextsAndWholeSizesAreBelieved) {
  // The size is 2^64 - 1, the largest a uint64_t holds. It would come out changed if it passed
  // through a signed integer or a double.
  const ModrinthFile whole = read_modrinth_file({{"url", "https://cdn.modrinth.com/data/x/a.jar"},
                                                 {"filename", "a.jar"},
                                                 {"hashes", {{"sha512", "cafe"}, {"sha1", "beef"}}},
                                                 {"size", 18446744073709551615ULL},
                                                 {"primary", true}});
  EXPECT_EQ(whole.url, "https://cdn.modrinth.com/data/x/a.jar");
  EXPECT_EQ(whole.filename, "a.jar");
  EXPECT_EQ(whole.sha512, "cafe");
  EXPECT_EQ(whole.sha1, "beef");
  EXPECT_EQ(whole.size, 18446744073709551615ULL);
  EXPECT_TRUE(whole.primary);

  const ModrinthFile odd = read_modrinth_file(
      {{"url", 7}, {"filename", nullptr}, {"hashes", {{"sha512", 1}, {"sha1", json::array()}}}, {"size", -5}});
  EXPECT_EQ(odd.url, std::nullopt);
  EXPECT_EQ(odd.filename, std::nullopt);
  EXPECT_EQ(odd.sha512, std::nullopt);
  EXPECT_EQ(odd.sha1, std::nullopt);
  EXPECT_EQ(odd.size, 0U) << "a negative size is unknown";
  EXPECT_FALSE(odd.primary);

  const ModrinthFile listed = read_modrinth_file({{"hashes", {"cafe"}}, {"size", 10.5}});
  EXPECT_EQ(listed.sha512, std::nullopt) << "hashes that are no object";
  // Zero stands for unknown, so a caller can't tell it from a file that is stated to be empty.
  EXPECT_EQ(listed.size, 0U) << "a fractional size is unknown";
}

}  // namespace
}  // namespace tolm::content
