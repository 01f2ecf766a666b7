// A Modrinth pack's loader against a game: which loader key wins, the refusals of loaders TOLM
// lacks, the new game a pack proposes, the fit of a pack to an existing game, and the Modrinth
// file host.
#include "imports/pack_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf8.h"

namespace tolm::imports {
namespace {
using nlohmann::json;

// Shapes the metadata as the readers expect it, with the index under its file name. Both arguments
// are plain JSON, so a row can pass a wrong type on purpose. A name left null is omitted from the
// index altogether, which differs from a name that is present but not text.
json pack_meta(json dependencies, json name = nullptr) {
  json index = {{"dependencies", std::move(dependencies)}};
  if (!name.is_null()) index["name"] = std::move(name);
  return {{"expandedBytes", 1}, {"modrinth.index.json", std::move(index)}};
}

// Leaves the other fields at their defaults, because the version and loader are what the pack
// checks compare.
model::Game game(std::string version, std::optional<std::string> loader) {
  model::Game g;
  g.version = std::move(version);
  g.loader = std::move(loader);
  return g;
}

// Shared by the tables for mrpack_loader and check_pack_loader, which have to give the same
// refusal.
constexpr const char* kForgeText =
    "This pack needs Forge, which TOLM doesn't support yet. Fabric, Quilt and Vanilla packs work.";

// Quilt wins over Fabric, and with no loader key the pack is vanilla. For the supported loaders a
// value that is not text counts as absent, but for NeoForge the key alone is enough to refuse,
// even when its value is null. Forge is named before NeoForge and before unknown keys.
TEST(MrpackLoader, KeysAndRefusals) {
  const struct {
    const char* label;
    json meta;
    std::string expected;  // kind:version, or the message
  } cases[] = {
      {"quilt beats fabric",
       pack_meta({{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}, {"quilt-loader", "0.26.0"}}), "quilt:0.26.0"},
      {"fabric", pack_meta({{"minecraft", "1.20.1"}, {"fabric-loader", "0.16.5"}}), "fabric:0.16.5"},
      {"vanilla", pack_meta({{"minecraft", "1.20.1"}}), "vanilla:"},
      {"no minecraft needed", pack_meta(json::object()), "vanilla:"},
      {"a loader that is no text counts as absent", pack_meta({{"quilt-loader", 5}, {"fabric-loader", "0.1"}}),
       "fabric:0.1"},
      {"forge beside an unknown key", pack_meta({{"forge", "47.0"}, {"z", "1"}}), kForgeText},
      {"neoforge", pack_meta({{"neoforge", nullptr}}),
       "This pack needs NeoForge, which TOLM doesn't support yet. Fabric, Quilt and Vanilla packs work."},
      {"forge before neoforge", pack_meta({{"neoforge", 1}, {"forge", 1}}), kForgeText},
      {"lowest unknown key named", pack_meta({{"z", "1"}, {"a-loader", "1"}, {"minecraft", "1.20.1"}}),
       "This pack needs \"a-loader\", which TOLM doesn't support."},
      {"no index", json{{"expandedBytes", 0}}, "Pack dependencies are missing"},
      {"dependencies not an object", pack_meta(json::array()), "Pack dependencies are missing"},
      {"index not an object", json{{"modrinth.index.json", "x"}}, "Pack dependencies are missing"},
  };
  for (const auto& c : cases) {
    const Result<PackLoader> loader = mrpack_loader(c.meta);
    // A vanilla pack has no loader version, so its row reads "vanilla:" with nothing after the
    // colon. Of several unknown keys the lowest by name is reported, "a-loader" before "z", which
    // keeps the message the same whatever order the pack lists them in.
    const std::string got = loader.ok() ? loader->kind + ":" + loader->version.value_or("") : loader.error();
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

// Reading never fails: what cannot be used becomes null or the default name. A Forge pack still
// proposes its name and Minecraft version, just without a loader. Quilt loaders get the "quilt:"
// prefix, while Fabric ones stay bare.
TEST(ReadMrpackIndex, ProposesAGame) {
  // Alternates a 4-byte and a 2-byte character, giving 80 scalars in 240 bytes. A cut at 64
  // scalars keeps 192 bytes, so a limit counted in bytes would give a different name and could
  // split a character.
  const std::string eighty = [] {
    std::string name;
    for (int i = 0; i < 80; ++i) name += i % 2 ? "\u00e9" : "\U0001F600";
    return name;
  }();
  const struct {
    const char* label;
    json meta;
    json expected;
  } cases[] = {
      {"quilt pack",
       pack_meta({{"minecraft", "1.20.1"}, {"quilt-loader", "0.26.0"}}, "Pack"),
       {{"loader", "quilt:0.26.0"}, {"name", "Pack"}, {"version", "1.20.1"}}},
      {"fabric pack without a name",
       pack_meta({{"minecraft", "1.21"}, {"fabric-loader", "0.16.5"}}),
       {{"loader", "0.16.5"}, {"name", "Modrinth pack"}, {"version", "1.21"}}},
      {"version kept as it stands, name not text",
       pack_meta({{"minecraft", 5}}, 7),
       {{"loader", nullptr}, {"name", "Modrinth pack"}, {"version", 5}}},
      {"refused loader dropped",
       pack_meta({{"forge", "1"}, {"minecraft", "1.20.1"}}, "F"),
       {{"loader", nullptr}, {"name", "F"}, {"version", "1.20.1"}}},
      {"malformed index",
       json{{"modrinth.index.json", 3}},
       {{"loader", nullptr}, {"name", "Modrinth pack"}, {"version", nullptr}}},
      {"name cut to 64 scalars",
       pack_meta(json::object(), eighty),
       {{"loader", nullptr}, {"name", std::string(first_scalars(eighty, 64))}, {"version", nullptr}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_mrpack_index(c.meta), c.expected) << c.label;
  // The row above takes its expected name from first_scalars, so the length is counted here
  // separately.
  EXPECT_EQ(count_scalars(read_mrpack_index(pack_meta(json::object(), eighty))["name"].get<std::string>()), 64u);
}

// Minecraft is compared first and has to match exactly; the loader follows. A Fabric pack accepts
// its own loader version or a newer one: 0.16.10 is newer than 0.16.5 because the parts compare as
// numbers, although it sorts lower as text.
TEST(CheckPackLoader, PackAgainstGame) {
  const json fabric_pack = pack_meta({{"minecraft", "1.21"}, {"fabric-loader", "0.16.5"}});
  const json quilt_pack = pack_meta({{"minecraft", "1.21"}, {"quilt-loader", "0.26.0"}});
  // Asks for a game without a loader, so even a Fabric game of the right Minecraft version is
  // refused.
  const json vanilla_pack = pack_meta({{"minecraft", "1.21"}});
  const struct {
    const char* label;
    model::Game target;
    json meta;
    std::string expected;
  } cases[] = {
      {"fabric fits a newer loader", game("1.21", "0.16.10"), fabric_pack, "fits"},
      {"fabric fits the prefixed form", game("1.21", "fabric:0.16.10"), fabric_pack, "fits"},
      {"fabric fits the same loader", game("1.21", "0.16.5"), fabric_pack, "fits"},
      {"fabric on an older loader", game("1.21", "0.15.11"), fabric_pack, "Pack needs Fabric 0.16.5 or newer."},
      {"fabric pack on a quilt game", game("1.21", "quilt:0.26.0"), fabric_pack, "Pack needs Fabric 0.16.5."},
      {"quilt pack on a fabric game", game("1.21", "0.16.5"), quilt_pack, "Pack needs Quilt 0.26.0."},
      {"quilt pack on a vanilla game", game("1.21", std::nullopt), quilt_pack, "Pack needs Quilt 0.26.0."},
      {"quilt fits", game("1.21", "quilt:0.27.1"), quilt_pack, "fits"},
      {"vanilla pack on a fabric game", game("1.21", "0.16.5"), vanilla_pack, "Pack needs a Vanilla game."},
      {"vanilla fits", game("1.21", std::nullopt), vanilla_pack, "fits"},
      {"other minecraft", game("1.20.1", "0.16.10"), fabric_pack, "Pack needs Minecraft 1.21."},
      {"no minecraft", game("1.21", "0.16.10"), pack_meta({{"fabric-loader", "0.16.5"}}), "Pack needs Minecraft ?."},
      {"minecraft not text", game("1.21", std::nullopt), pack_meta({{"minecraft", 1.21}}), "Pack needs Minecraft ?."},
      {"minecraft first, then the loader", game("1.21", std::nullopt),
       pack_meta({{"minecraft", "1.21"}, {"forge", "1"}}), kForgeText},
  };
  for (const auto& c : cases) {
    const Status status = check_pack_loader(c.target, c.meta);
    EXPECT_EQ(status.ok() ? "fits" : status.error(), c.expected) << c.label;
  }
}

// The prefix has to be exactly "quilt:" in lower case, even with nothing after it. Other values
// that are set count as Fabric, including an empty string, so an empty loader is not the same as
// none.
TEST(LoaderNames, SlugsAndDisplayNames) {
  EXPECT_EQ(loader_slug(game("1.21", std::nullopt)), "vanilla");
  EXPECT_EQ(loader_slug(game("1.21", "quilt:0.26.0")), "quilt");
  EXPECT_EQ(loader_slug(game("1.21", "quilt:")), "quilt");
  EXPECT_EQ(loader_slug(game("1.21", "quilt")), "fabric");
  EXPECT_EQ(loader_slug(game("1.21", "Quilt:1")), "fabric");
  EXPECT_EQ(loader_slug(game("1.21", "")), "fabric");
  EXPECT_EQ(loader_display_name("quilt"), "Quilt");
  EXPECT_EQ(loader_display_name("fabric"), "Fabric");
  EXPECT_EQ(loader_display_name("vanilla"), "Vanilla");
  // Display names are looked up by the lower-case slug, and a name that is not recognised falls
  // back to "Vanilla".
  EXPECT_EQ(loader_display_name("Fabric"), "Vanilla");
  // The version is what follows the prefix, or the whole value when there is none, so both ways of
  // writing a Fabric loader give 0.16.10.
  EXPECT_EQ(loader_version(game("1.21", "fabric:0.16.10")), "0.16.10");
  EXPECT_EQ(loader_version(game("1.21", "quilt:0.26.0")), "0.26.0");
  EXPECT_EQ(loader_version(game("1.21", "0.16.10")), "0.16.10");
}

// The host must equal cdn.modrinth.com as a whole, in any letter case. A longer name on either
// side, a written port, a user part with or without a name, and any scheme but HTTPS are refused.
// In the backslash row the CDN name stands after an "@", which must not make it the host.
TEST(IsModrinthCdnUrl, OnlyThePlainHttpsHost) {
  const struct {
    const char* url;
    bool expected;
  } cases[] = {
      {"https://cdn.modrinth.com/data/AANobbMI/versions/x/sodium.jar", true},
      {"https://CDN.Modrinth.com/data/x.jar?a=b", true},
      {"http://cdn.modrinth.com/data/x.jar", false},
      {"https://a.cdn.modrinth.com/data/x.jar", false},
      {"https://cdn.modrinth.com.example.org/x.jar", false},
      {"https://cdn.modrinth.com:443/data/x.jar", false},
      {"https://cdn.modrinth.com:8443/data/x.jar", false},
      {"https://u@cdn.modrinth.com/data/x.jar", false},
      {"https://:p@cdn.modrinth.com/data/x.jar", false},
      {"https://example.org/cdn.modrinth.com/x.jar", false},
      {"https://example.org\\@cdn.modrinth.com/x.jar", false},
      {"cdn.modrinth.com/x.jar", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_modrinth_cdn_url(c.url), c.expected) << c.url;
}

}  // namespace
}  // namespace tolm::imports
