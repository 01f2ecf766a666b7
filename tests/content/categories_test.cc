// Categories: what each provider's list becomes, its order and labels, and the hour that a list
// stays in memory, on a clock that moves only when told.
#include "content/categories.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "content/provider_fixture.h"

namespace tolm::content {
namespace {
using nlohmann::json;
using testing::kCurseforgeApi;
using testing::kModrinthApi;

constexpr const char* kModrinthTags = "/v2/tag/category";
constexpr const char* kCurseforgeCategories = "/v1/categories";

class CategoriesTest : public ProviderTest {
 protected:
  Result<json> categories(const json& args) { return content_categories(content, args); }
  // Counts requests that reached the provider, which is how the tests tell a kept list from one
  // fetched again.
  size_t modrinth_requests() const { return providers.requests(kModrinthApi, kModrinthTags).size(); }
};

TEST_F(CategoriesTest, LabelsComeFromTheName) {
  // Dashes and underscores both split the name, empty pieces are dropped, and each piece gets a
  // capital first letter: "__a--b_" gives "A" and "B", joined as "A B". A piece that starts with a
  // digit stays as it is, and a name of separators alone gives an empty label.
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"world-gen", "World Gen"},       {"__a--b_", "A B"}, {"magic", "Magic"}, {"64x", "64x"},
      {"kitchen_sink", "Kitchen Sink"}, {"c++", "C++"},     {"", ""},           {"-_-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(category_label(c.name), c.label) << c.name;
}

TEST_F(CategoriesTest, ModrinthTagsOfTheKindComeBackGroupedAndByLabel) {
  // Several of these must not come back for the default kind, mod: those of another project type,
  // "Capital" for its upper case, "two words" for its space, and the name of 41 characters, one
  // past the longest accepted. The name of 40 characters is the last that passes.
  for (json tag : {
           testing::modrinth_category("world-gen", "mod"),
           testing::modrinth_category("256x", "resourcepack", "resolutions"),
           testing::modrinth_category("adventure", "mod"),
           testing::modrinth_category("Capital", "mod"),
           testing::modrinth_category("two words", "mod"),
           testing::modrinth_category(std::string(41, 'a'), "mod"),
           testing::modrinth_category(std::string(40, 'z'), "mod"),
           testing::modrinth_category("magic", "modpack"),
           testing::modrinth_category("zebra", "mod", "features"),
           testing::modrinth_category("atmosphere", "mod", "resolutions"),
           testing::modrinth_category("bloom", "mod", "features"),
           testing::modrinth_category("empty-header", "mod", ""),
       }) {
    providers.add_modrinth_category(std::move(tag));
  }
  // A header that is absent or not text puts the tag into "categories". An empty text is kept as a
  // group of its own, as "empty-header" shows below.
  json no_header = testing::modrinth_category("storage", "mod");
  no_header.erase("header");
  providers.add_modrinth_category(no_header);
  json header_not_text = testing::modrinth_category("utility", "mod");
  header_not_text["header"] = 5;
  providers.add_modrinth_category(header_not_text);
  json name_not_text = testing::modrinth_category("x", "mod");
  name_not_text["name"] = 5;
  providers.add_modrinth_category(name_not_text);
  providers.add_modrinth_category("not an object");

  const Result<json> reply = categories(json::object());
  ASSERT_TRUE(reply.ok()) << reply.error();
  std::vector<std::string> seen;
  for (const json& entry : *reply) {
    seen.push_back(entry.at("group").get<std::string>() + "/" + entry.at("id").get<std::string>() + "/" +
                   entry.at("label").get<std::string>());
  }
  // Only "categories" is a group that sorts ahead. All the others are mixed and ordered by label
  // alone, which is why Atmosphere, Bloom, Empty Header and Zebra follow each other although their
  // groups alternate.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "categories/adventure/Adventure",
                      "categories/storage/Storage",
                      "categories/utility/Utility",
                      "categories/world-gen/World Gen",
                      "categories/" + std::string(40, 'z') + "/Z" + std::string(39, 'z'),
                      "resolutions/atmosphere/Atmosphere",
                      "features/bloom/Bloom",
                      "/empty-header/Empty Header",
                      "features/zebra/Zebra",
                  }));
  EXPECT_EQ(reply->at(0).dump(), R"({"group":"categories","id":"adventure","label":"Adventure"})");
  // The request carries no filter, so picking the tags of the wanted kind happens after the reply
  // has arrived.
  EXPECT_TRUE(providers.requests(kModrinthApi, kModrinthTags).at(0).query.empty());
  EXPECT_EQ(providers.requests(kModrinthApi, kModrinthTags).at(0).header("x-api-key"), std::nullopt);
}

TEST_F(CategoriesTest, CurseforgeCategoriesByLabelWithTheirIdsAsText) {
  EXPECT_EQ(text_of(categories({{"provider", "curseforge"}})), kNotConnected);
  EXPECT_TRUE(providers.requests(kCurseforgeApi, kCurseforgeCategories).empty()) << "no key, no request";

  connect_curseforge();
  providers.add_curseforge_category(testing::curseforge_category(412, "Performance"));
  providers.add_curseforge_category(testing::curseforge_category(421, "API and Library"));
  // An id has to be a whole number of zero or more, and a name has to be there. So -3, 1.5, the
  // text "77" and the nameless entry are dropped, while 0 is valid and stays.
  providers.add_curseforge_category(testing::curseforge_category(-3, "Negative"));
  providers.add_curseforge_category(testing::curseforge_category(5, "Whole"));
  providers.add_curseforge_category(testing::curseforge_category(393, "16x", 12));
  json fractional = testing::curseforge_category(0, "Fractional");
  fractional["id"] = 1.5;
  providers.add_curseforge_category(fractional);
  json text_id = testing::curseforge_category(0, "Text id");
  text_id["id"] = "77";
  providers.add_curseforge_category(text_id);
  json nameless = testing::curseforge_category(9, "");
  nameless.erase("name");
  providers.add_curseforge_category(nameless);
  providers.add_curseforge_category(testing::curseforge_category(0, "Adventure"));

  EXPECT_EQ(text_of(categories({{"provider", "curseforge"}})),
            R"([{"group":"categories","id":"421","label":"API and Library"},)"
            R"({"group":"categories","id":"0","label":"Adventure"},)"
            R"({"group":"categories","id":"412","label":"Performance"},)"
            R"({"group":"categories","id":"5","label":"Whole"}])");
  // The kind is sent as classId: 6 for the default, mod, and 12 for resourcepack. The second call
  // reaches the provider although the first list is still fresh, because its kind differs.
  EXPECT_EQ(providers.requests(kCurseforgeApi, kCurseforgeCategories).back().query, "gameId=432&classId=6");
  EXPECT_EQ(text_of(categories({{"provider", "curseforge"}, {"kind", "resourcepack"}})),
            R"([{"group":"categories","id":"393","label":"16x"}])");
  EXPECT_EQ(providers.requests(kCurseforgeApi, kCurseforgeCategories).back().query, "gameId=432&classId=12");
}

TEST_F(CategoriesTest, EqualLabelsKeepTheProvidersOrder) {
  std::vector<CategoryEntry> entries = {{"features", "b", "Same"},
                                        {"categories", "c", "Same"},
                                        {"resolutions", "a", "Same"},
                                        {"categories", "d", "Same"}};
  // The comparison treats two entries outside "categories" with equal labels as equal, so the
  // provider's order survives only with a stable sort. A plain std::sort could swap "c" and "d".
  std::stable_sort(entries.begin(), entries.end(), compare_categories);
  EXPECT_EQ(entries, (std::vector<CategoryEntry>{{"categories", "c", "Same"},
                                                 {"categories", "d", "Same"},
                                                 {"features", "b", "Same"},
                                                 {"resolutions", "a", "Same"}}));
  // Byte order: upper case before lower, a prefix before what extends it, "é" after ASCII.
  std::vector<CategoryEntry> labels = {{"categories", "1", "b"}, {"categories", "2", "\xC3\xA9"},
                                       {"categories", "3", "B"}, {"categories", "4", "ab"},
                                       {"categories", "5", "a"}, {"categories", "6", "b"}};
  // The bytes have to compare as unsigned: the first byte of "é" is 0xC3, which would be negative
  // as a signed char and sort before "B". The two entries labelled "b" keep their order, 1 before
  // 6.
  sort_by_label(labels);
  std::vector<std::string> ids;
  for (const CategoryEntry& entry : labels) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "5", "4", "1", "6", "2"}));
}

TEST_F(CategoriesTest, AListIsKeptForAnHourOnTheMonotonicClock) {
  providers.add_modrinth_category(testing::modrinth_category("magic", "mod"));
  const std::string magic = R"([{"group":"categories","id":"magic","label":"Magic"}])";
  EXPECT_EQ(text_of(categories(json::object())), magic);
  // Spells out the defaults, provider modrinth and kind mod, so it has to find the record that the
  // call without arguments made.
  EXPECT_EQ(text_of(categories({{"provider", "modrinth"}, {"kind", "mod"}})), magic);
  EXPECT_EQ(modrinth_requests(), 1u) << "two calls within the hour";
  clock.advance(std::chrono::milliseconds(3'599'999));
  EXPECT_EQ(text_of(categories(json::object())), magic);
  EXPECT_EQ(modrinth_requests(), 1u) << "3599.999 s is 3599 whole seconds";

  // Added while the old list is kept, so it can only show up once the list has been fetched again.
  // One more millisecond makes the age exactly 3600 seconds, which already counts as expired.
  providers.add_modrinth_category(testing::modrinth_category("storage", "mod"));
  clock.advance(std::chrono::milliseconds(1));
  const std::string both =
      R"([{"group":"categories","id":"magic","label":"Magic"},{"group":"categories","id":"storage","label":"Storage"}])";
  EXPECT_EQ(text_of(categories(json::object())), both);
  EXPECT_EQ(modrinth_requests(), 2u) << "3600 s";
  EXPECT_EQ(text_of(categories(json::object())), both) << "the record was replaced";
  EXPECT_EQ(modrinth_requests(), 2u);
  // Still one record: the expired one was overwritten under its key, not joined by a second.
  EXPECT_EQ(content.categories.size(), 1u);

  // Each kind has its own record; an empty list is kept like any other.
  EXPECT_EQ(text_of(categories({{"kind", "shader"}})), "[]");
  EXPECT_EQ(text_of(categories({{"kind", "shader"}})), "[]");
  EXPECT_EQ(modrinth_requests(), 3u);
  EXPECT_EQ(content.categories.size(), 2u);
}

TEST_F(CategoriesTest, FailuresAndRefusalsAreNeverKept) {
  providers.add_modrinth_category(testing::modrinth_category("magic", "modpack"));
  providers.fail(kModrinthApi, kModrinthTags, 503);
  EXPECT_EQ(text_of(categories({{"kind", "modpack"}})),
            "Modrinth is having trouble (HTTP 503). Try again in a few minutes.");
  // Taken as a starting value instead of a fixed number, so the test does not depend on how many
  // attempts a 503 costs. The 404 below costs exactly one.
  const size_t failed = modrinth_requests();
  providers.fail(kModrinthApi, kModrinthTags, 404, 1);
  EXPECT_EQ(text_of(categories({{"kind", "modpack"}})),
            "Modrinth doesn't have that (HTTP 404). It may have been removed.");
  EXPECT_EQ(modrinth_requests(), failed + 1) << "the failure was not kept";
  // The same arguments now succeed, which a kept failure would prevent. This is the first result
  // to be stored, hence the size of 1.
  EXPECT_EQ(text_of(categories({{"kind", "modpack"}})), R"([{"group":"categories","id":"magic","label":"Magic"}])");
  EXPECT_EQ(content.categories.size(), 1u);

  // A reply of another shape is an empty list, kept.
  providers.set_body(kModrinthApi, kModrinthTags, {{"categories", "none"}});
  EXPECT_EQ(text_of(categories({{"kind", "resourcepack"}})), "[]");
  EXPECT_EQ(text_of(categories({{"kind", "resourcepack"}})), "[]");
  EXPECT_EQ(content.categories.size(), 2u);

  // From here on nothing may be sent or stored. Each refusal is asked for twice, so one kept after
  // the first round would show in the record count.
  const size_t sent = services.requests().size();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(text_of(categories({{"kind", "world"}})), "Unknown content type.");
    // Both arguments are wrong and the kind is the one reported, so it is checked before the
    // provider.
    EXPECT_EQ(text_of(categories({{"kind", "world"}, {"provider", "elsewhere"}})), "Unknown content type.");
    EXPECT_EQ(text_of(categories({{"provider", "elsewhere"}})), "Unknown content source.");
    EXPECT_EQ(text_of(categories({{"provider", "curseforge"}})), kNotConnected);
  }
  EXPECT_EQ(services.requests().size(), sent);
  EXPECT_EQ(content.categories.size(), 2u);
}

}  // namespace
}  // namespace tolm::content
