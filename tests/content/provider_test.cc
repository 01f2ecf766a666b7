// The provider vocabulary: argument readers, identifiers, loader tags, the fit of a Modrinth
// version, query encoding and the CDN host checks.
#include "content/provider.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/provider_ops.h"
#include "support/library_fixture.h"

namespace tolm::content {
namespace {
using nlohmann::json;

model::Game game_with(std::optional<std::string> loader, std::string version = "1.20.1") {
  model::Game game = testing::sample_game();
  game.loader = std::move(loader);
  game.version = std::move(version);
  return game;
}

TEST(ProviderArguments, ProviderAndKindReadTheirDefaultsAndRefuseOtherTexts) {
  struct Case {
    json args;
    std::string provider;  // or the failure text
    std::string kind;
  } cases[] = {
      {json::object(), "modrinth", "mod"},
      {{{"provider", nullptr}, {"kind", 3}}, "modrinth", "mod"},
      {{{"provider", "curseforge"}, {"kind", "shader"}}, "curseforge", "shader"},
      {{{"provider", "modrinth"}, {"kind", "resourcepack"}}, "modrinth", "resourcepack"},
      {{{"kind", "modpack"}}, "modrinth", "modpack"},
      {{{"provider", "CurseForge"}, {"kind", "Mod"}}, "Unknown content source.", "Unknown content type."},
      {{{"provider", ""}, {"kind", ""}}, "Unknown content source.", "Unknown content type."},
      {{{"provider", "github"}, {"kind", "world"}}, "Unknown content source.", "Unknown content type."},
  };
  for (const Case& c : cases) {
    const Result<std::string> provider = read_provider(c.args);
    const Result<std::string> kind = read_kind(c.args);
    EXPECT_EQ(provider.ok() ? *provider : provider.error(), c.provider) << c.args.dump();
    EXPECT_EQ(kind.ok() ? *kind : kind.error(), c.kind) << c.args.dump();
  }
}

TEST(ProviderTable, TheOpsProviderChoosesTheRowThatNamesItAndItsFileHosts) {
  const auto hosts = [](const ProviderOps& row) {
    return std::vector<std::string>(row.download_hosts.begin(), row.download_hosts.end());
  };
  EXPECT_EQ(kModrinthOps.name, "modrinth");
  EXPECT_EQ(hosts(kModrinthOps), std::vector<std::string>{"cdn.modrinth.com"});
  EXPECT_EQ(kCurseforgeOps.name, "curseforge");
  EXPECT_EQ(hosts(kCurseforgeOps), (std::vector<std::string>{"edge.forgecdn.net", "mediafilez.forgecdn.net"}));

  EXPECT_EQ(read_provider_ops(json::object()).value(), &kModrinthOps);
  EXPECT_EQ(read_provider_ops({{"provider", "modrinth"}}).value(), &kModrinthOps);
  EXPECT_EQ(read_provider_ops({{"provider", "curseforge"}}).value(), &kCurseforgeOps);
  EXPECT_EQ(read_provider_ops({{"provider", "CurseForge"}}).error(), "Unknown content source.");
  // A planned file's provider: only CurseForge's own name leaves the Modrinth CDN.
  EXPECT_EQ(&provider_ops("curseforge"), &kCurseforgeOps);
  EXPECT_EQ(&provider_ops("modrinth"), &kModrinthOps);
  EXPECT_EQ(&provider_ops(""), &kModrinthOps);
}

TEST(ProviderVocabulary, CurseforgeClassesAndTheGame) {
  EXPECT_EQ(kCurseforgeGameId, 432u);
  EXPECT_EQ(curseforge_class_id("mod"), 6u);
  EXPECT_EQ(curseforge_class_id("resourcepack"), 12u);
  EXPECT_EQ(curseforge_class_id("shader"), 6552u);
  EXPECT_EQ(curseforge_class_id("modpack"), 4471u);
  EXPECT_EQ(curseforge_class_id("world"), 6u);
  EXPECT_EQ(curseforge_class_id(""), 6u);
}

TEST(ProviderVocabulary, CheckProjectId) {
  const std::string sixty_four(64, 'a');
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", false},
      {sixty_four, true},
      {sixty_four + "b", false},
      {"AANobbMI", true},
      {"238222", true},
      {"sodium-extra_2", true},
      {"a.b", false},
      {"a b", false},
      {" AANobbMI", false},
      {"a/b", false},
      {"\xC3\xA9", false},  // é
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    const Result<std::string> checked = check_project_id(c.text);
    EXPECT_EQ(checked.ok() ? *checked : checked.error(), c.valid ? c.text : "Invalid project ID.") << c.text;
  }
}

TEST(ProviderVocabulary, LoaderSlugAndPlatformTags) {
  using Tags = std::vector<std::string>;
  struct Case {
    std::optional<std::string> loader;
    std::string slug;
    Tags mod, shader, resourcepack;
  } cases[] = {
      {std::nullopt, "vanilla", {}, {}, {"minecraft"}},
      {"fabric:0.16.9", "fabric", {"fabric"}, {"iris", "optifine"}, {"minecraft"}},
      {"0.16.9", "fabric", {"fabric"}, {"iris", "optifine"}, {"minecraft"}},
      {"quilt", "fabric", {"fabric"}, {"iris", "optifine"}, {"minecraft"}},  // shorter than "quilt:"
      {"", "fabric", {"fabric"}, {"iris", "optifine"}, {"minecraft"}},
      {"quilt:0.27.1", "quilt", {"quilt", "fabric"}, {"iris", "optifine"}, {"minecraft"}},
      {"Quilt:0.27.1", "fabric", {"fabric"}, {"iris", "optifine"}, {"minecraft"}},
  };
  for (const Case& c : cases) {
    const model::Game game = game_with(c.loader);
    const std::string label = c.loader.value_or("(none)");
    EXPECT_EQ(loader_slug(game), c.slug) << label;
    EXPECT_EQ(platform_tag(game, "mod"), c.mod) << label;
    EXPECT_EQ(platform_tag(game, "shader"), c.shader) << label;
    EXPECT_EQ(platform_tag(game, "resourcepack"), c.resourcepack) << label;
    EXPECT_EQ(platform_tag(game, "modpack"), Tags{}) << label;
    EXPECT_EQ(platform_tag(game, "Mod"), Tags{}) << label;
  }
}

TEST(ProviderVocabulary, VersionFitsGame) {
  const std::optional<std::string> fabric = "fabric:0.16.9";
  const std::optional<std::string> quilt = "quilt:0.27.1";
  const std::optional<std::string> vanilla = std::nullopt;
  struct Case {
    const char* label;
    json version;
    std::optional<std::string> loader;
    std::string kind;
    bool fits;
  } cases[] = {
      {"fabric mod", {{"game_versions", {"1.20", "1.20.1"}}, {"loaders", {"forge", "fabric"}}}, fabric, "mod", true},
      {"forge only", {{"game_versions", {"1.20.1"}}, {"loaders", {"forge", "neoforge"}}}, fabric, "mod", false},
      {"other game version", {{"game_versions", {"1.20", "1.20.10"}}, {"loaders", {"fabric"}}}, fabric, "mod", false},
      {"game_versions a text", {{"game_versions", "1.20.1"}, {"loaders", {"fabric"}}}, fabric, "mod", false},
      {"game_versions missing", {{"loaders", {"fabric"}}}, fabric, "mod", false},
      {"game version not text", {{"game_versions", {1.20, nullptr}}, {"loaders", {"fabric"}}}, fabric, "mod", false},
      {"loaders a text", {{"game_versions", {"1.20.1"}}, {"loaders", "fabric"}}, fabric, "mod", false},
      {"loaders missing", {{"game_versions", {"1.20.1"}}}, fabric, "mod", false},
      {"loaders of objects",
       {{"game_versions", {"1.20.1"}}, {"loaders", json::array({json::object({{"fabric", true}})})}},
       fabric,
       "mod",
       false},
      {"quilt game, fabric mod", {{"game_versions", {"1.20.1"}}, {"loaders", {"fabric"}}}, quilt, "mod", true},
      {"quilt game, quilt mod", {{"game_versions", {"1.20.1"}}, {"loaders", {"quilt"}}}, quilt, "mod", true},
      {"fabric game, quilt mod", {{"game_versions", {"1.20.1"}}, {"loaders", {"quilt"}}}, fabric, "mod", false},
      {"vanilla game, any mod", {{"game_versions", {"1.20.1"}}, {"loaders", {"forge"}}}, vanilla, "mod", true},
      {"vanilla, loaders mistyped", {{"game_versions", {"1.20.1"}}, {"loaders", 7}}, vanilla, "mod", true},
      {"iris shader", {{"game_versions", {"1.20.1"}}, {"loaders", {"iris"}}}, fabric, "shader", true},
      {"optifine shader", {{"game_versions", {"1.20.1"}}, {"loaders", {"optifine"}}}, quilt, "shader", true},
      {"canvas shader", {{"game_versions", {"1.20.1"}}, {"loaders", {"canvas"}}}, fabric, "shader", false},
      {"vanilla shader", {{"game_versions", {"1.20.1"}}, {"loaders", json::array()}}, vanilla, "shader", true},
      {"resource pack", {{"game_versions", {"1.20.1"}}, {"loaders", {"minecraft"}}}, vanilla, "resourcepack", true},
      {"resource pack, no tag",
       {{"game_versions", {"1.20.1"}}, {"loaders", {"fabric"}}},
       fabric,
       "resourcepack",
       false},
      {"modpack", {{"game_versions", {"1.20.1"}}, {"loaders", {"forge"}}}, fabric, "modpack", true},
      {"version not an object", json::array({"1.20.1"}), vanilla, "mod", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_fits_game(c.version, game_with(c.loader), c.kind), c.fits) << c.label;
  }
}

TEST(ProviderVocabulary, FormEncodeKeepsAQueryValueOneValue) {
  struct Case {
    std::string value, encoded;
  } cases[] = {
      {"1.20.1", "1.20.1"},
      {"1.20.1&modLoaderType=1", "1.20.1%26modLoaderType%3D1"},
      {"sodium extra", "sodium+extra"},
      {"a+b", "a%2Bb"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"100%/?#", "100%25%2F%3F%23"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(form_encode(c.value), c.encoded) << c.value;
}

TEST(ProviderVocabulary, CdnChecksCompareTheWholeParsedHost) {
  struct Case {
    std::string url;
    bool modrinth, curseforge;
  } cases[] = {
      {"https://cdn.modrinth.com/data/AANobbMI/versions/x/sodium.jar", true, false},
      {"https://CDN.Modrinth.com/data/x.jar", true, false},
      // A written port, even the default one, is no plain Modrinth file address.
      {"https://cdn.modrinth.com:443/data/x.jar", false, false},
      {"https://edge.forgecdn.net/files/1/2/a.jar", false, true},
      {"https://mediafilez.forgecdn.net/files/1/2/a.jar", false, true},
      {"http://cdn.modrinth.com/data/x.jar", false, false},
      {"https://cdn.modrinth.com:8443/data/x.jar", false, false},
      {"https://user@cdn.modrinth.com/data/x.jar", false, false},
      {"https://user:pass@edge.forgecdn.net/a.jar", false, false},
      {"https://cdn.modrinth.com.example.org/x.jar", false, false},
      {"https://evil.cdn.modrinth.com/x.jar", false, false},
      {"https://forgecdn.net/a.jar", false, false},
      {"https://example.org/cdn.modrinth.com/x.jar", false, false},
      {"https://example.org\\@cdn.modrinth.com/x.jar", false, false},
      {"cdn.modrinth.com/x.jar", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_modrinth_cdn_url(c.url), c.modrinth) << c.url;
    EXPECT_EQ(is_curseforge_cdn_url(c.url), c.curseforge) << c.url;
  }
}

}  // namespace
}  // namespace tolm::content
