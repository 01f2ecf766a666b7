// skinApply, capeApply and skinWardrobe through the dispatcher, against the fake sign-in
// services and the fake skin hosts: the account gate, what each op sends with the token its
// refresh just got, what it answers, and the account update every refresh makes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/saved_sign_in.h"
#include "commands/dispatch_fixture.h"
#include "skins/skins.h"
#include "support/fake_services.h"
#include "support/png_writer.h"
#include "support/sign_in_hosts.h"
#include "support/skin_hosts.h"

namespace tolm::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kMinecraftHost;
using testing::kTextureHost;
using testing::LoggedRequest;
using testing::png_chunk;
using testing::png_file;
using testing::Reply;
using testing::texture_id;
using testing::texture_path;
using testing::texture_url;

constexpr const char* kSkinsPath = "/minecraft/profile/skins";
constexpr const char* kActiveCapePath = "/minecraft/profile/capes/active";
// Only the scripted refresh hands out this token, so finding it in an Authorization header proves
// that the op used the result of its own refresh and not an older token.
constexpr const char* kFreshToken = "mc-token-from-this-refresh";

// Several tests call SetUp again inside a loop to get a new core and account for each case. The
// two fake services are members built once per test, so a repeated SetUp does not replace them;
// textures served earlier stay available, and counts of requests may need a starting value to
// subtract.
class WardrobeOpsTest : public DispatchTest {
 protected:
  void SetUp() override {
    // Has to run first, because the lines below change the core, fakes and context that the base
    // fixture provides.
    DispatchTest::SetUp();
    context.build_config = [] { return testing::sign_in_build_config(); };
    testing::add_signed_in_account(*core, fakes->credentials);
    testing::FakeSignInServices::Script script;
    script.minecraft_token = kFreshToken;
    // The saved token stays, so one test can run several ops.
    script.rotated.reset();
    microsoft.set_script(script);
    services.on(kMinecraftHost, kSkinsPath, {Reply::text(200, R"({"id":"x","skins":[]})")});
    services.on(kMinecraftHost, kActiveCapePath, {Reply::text(200, "{}")});
  }

  // The profile every Minecraft profile request answers, the refresh's included.
  void set_profile(const json& capes, const json& skins = json::array()) {
    // Starts from the script in force and replaces only capes and skins, so the fresh token, the
    // rotation setting and the other profile fields survive. Calling SetUp afterwards would undo
    // this, so tests call it after SetUp.
    testing::FakeSignInServices::Script script = microsoft.script();
    script.profile["capes"] = capes;
    script.profile["skins"] = skins;
    microsoft.set_script(script);
  }

  // A cape element of the profile whose texture is served as `png` under texture_id(seed).
  json served_cape(int seed, const std::string& png, const std::string& state = "INACTIVE") {
    // Serving the texture is a side effect of building the element, so a cape made here can be
    // downloaded as soon as it is listed in a profile.
    testing::serve_texture(services, texture_id(seed), png);
    return {{"id", "cape-" + std::to_string(seed)},
            {"alias", "Cape_" + std::to_string(seed)},
            {"state", state},
            {"url", texture_url(texture_id(seed))}};
  }

  // The requests for the textures of the capes texture_id(0) to texture_id(count - 1).
  std::vector<LoggedRequest> cape_downloads(int count) const {
    std::vector<LoggedRequest> found;
    // The result is grouped by seed and not by time, so it suits counting requests and comparing
    // connections but says nothing about the order of the downloads.
    for (int seed = 0; seed < count; ++seed) {
      for (const LoggedRequest& request : services.requests(kTextureHost, texture_path(texture_id(seed)))) {
        found.push_back(request);
      }
    }
    return found;
  }

  struct OpCall {
    const char* op;
    json args;
  };
  // Each op with arguments that pass its own checks: upload, hide, show cape-0, wardrobe.
  std::vector<OpCall> every_op() const {
    // The arguments pass each op's own checks, but showing cape-0 also needs that cape in the
    // profile. Tests that expect every op to succeed therefore put served_cape(0, ...) into the
    // profile first; the account gate test can do without, because its ops stop earlier.
    return {{"skinApply", {{"skin", sent_skin}, {"variant", "classic"}}},
            {"capeApply", {{"id", ""}}},
            {"capeApply", {{"id", "cape-0"}}},
            {"skinWardrobe", json::object()}};
  }

  // The fixture skin as the page sends it.
  const std::string sent_skin = skins::png_data_url(png_file({}));
  // Declared before cape_data_url, whose initializer reads it; members are initialized in
  // declaration order. The data URL holds the re-encoded image, which is what the wardrobe
  // answers, not these source bytes.
  const std::string cape_png = png_file({.height = 32});
  const std::string cape_data_url = skins::png_data_url(skins::validate_texture_png(cape_png, true).value());

  // Has to stay above microsoft, which is constructed with a reference to it.
  testing::FakeServices services;
  testing::FakeSignInServices microsoft{services};
};

TEST_F(WardrobeOpsTest, TheAccountGateStopsEveryOpBeforeAnyRequest) {
  model::Account offline;
  offline.id = "offline-steve";
  offline.name = "Steve";
  offline.kind = "offline";
  const struct {
    const char* label;
    std::function<void(model::Data&)> change;
    bool drop_saved_sign_in;
    const char* expected;
  } cases[] = {
      {"offline profile selected",
       [&](model::Data& data) {
         data.accounts.push_back(offline);
         data.selected_account = offline.id;
       },
       false,
       "OFFLINE PROFILE: skins and capes are preview-only. Sign in with Microsoft to change your official "
       "appearance."},
      {"no selection", [](model::Data& data) { data.selected_account.reset(); }, false,
       "Choose a Microsoft account first."},
      {"selected id no account has", [](model::Data& data) { data.selected_account = "gone"; }, false,
       "Choose a Microsoft account first."},
      {"selection differs in letter case",
       [](model::Data& data) { data.selected_account = "069A79F444E94726A5BEFCA90E38AAF5"; }, false,
       "Choose a Microsoft account first."},
      {"saved sign-in gone", [](model::Data&) {}, true, "Authentication expired. Sign in again."},
  };
  for (const auto& c : cases) {
    // Each case starts from a new signed-in core, so a selection or account changed by one row
    // cannot decide the result of the next.
    SetUp();
    core->state.with(c.change);
    if (c.drop_saved_sign_in) fakes->credentials.remove(accounts::sign_in_entry(testing::kProfileId));
    for (const OpCall& op : every_op()) {
      EXPECT_EQ(error_of(op.op, op.args), c.expected) << c.label << ", " << op.op << " " << op.args.dump();
    }
    // The gate has to answer before the token refresh too, so no host at all may have been asked,
    // not just the skin hosts.
    EXPECT_TRUE(services.requests().empty()) << c.label;
  }
}

TEST_F(WardrobeOpsTest, SkinApplyChecksTheTextureAndArmsBeforeTheAccount) {
  // With a selection that no account has, the account gate always fails. Rows that name a skin or
  // arms problem prove that those checks come first, and the last row, whose arguments are valid,
  // is the one that reaches the account message.
  core->state.with([](model::Data& data) { data.selected_account = "gone"; });
  const struct {
    json args;
    const char* expected;
  } cases[] = {
      {{{"variant", "classic"}}, "Choose a skin."},
      {{{"skin", 7}, {"variant", "classic"}}, "Choose a skin."},
      {{{"skin", "data:image/jpeg;base64,QQ=="}, {"variant", "classic"}}, "Choose a PNG skin first."},
      {{{"skin", skins::png_data_url(png_file({.width = 128, .height = 128}))}, {"variant", "classic"}},
       "Skins must be a static 64 × 64 or 64 × 32 PNG."},
      {{{"skin", sent_skin}, {"variant", "SLIM"}}, "Choose Classic or Slim arms."},
      {{{"skin", sent_skin}}, "Choose Classic or Slim arms."},
      {{{"skin", sent_skin}, {"variant", "slim"}}, "Choose a Microsoft account first."},
  };
  // The label is cut to 60 characters because the arguments can hold a whole image as base64.
  for (const auto& c : cases) EXPECT_EQ(error_of("skinApply", c.args), c.expected) << c.args.dump().substr(0, 60);
  EXPECT_TRUE(services.requests().empty());
}

TEST_F(WardrobeOpsTest, SkinApplyUploadsTheReEncodedPngAfterTheVariant) {
  // A palette image with transparency and a text chunk, as a page could send it.
  const std::string palette = png_file({.color_type = testing::kPngPalette,
                                        .before_image = {png_chunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6)),
                                                         png_chunk("tRNS", std::string("\x00\x80", 2))},
                                        .after_image = {png_chunk("tEXt", std::string("Comment\0from the page", 21))}});
  // The cape and name arguments are extra. The body is compared below from its first byte to its
  // last around the file, so neither can have been sent as a form field.
  const Result<json> reply = dispatch(
      "skinApply", {{"skin", skins::png_data_url(palette)}, {"variant", "slim"}, {"cape", "tolm"}, {"name", "x"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, true);

  const std::vector<LoggedRequest> uploads = services.requests(kMinecraftHost, kSkinsPath);
  ASSERT_EQ(uploads.size(), 1u);
  const LoggedRequest& upload = uploads[0];
  EXPECT_EQ(upload.method, "POST");
  EXPECT_EQ(upload.header("Authorization"), std::string("Bearer ") + kFreshToken);
  const std::string type = upload.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  // In the body each delimiter is the header's boundary value with two dashes in front, and the
  // closing one has two more behind it. The value is read from the request, so the test does not
  // depend on how it is generated.
  const std::string boundary = "--" + type.substr(prefix.size());
  const std::string head = boundary + "\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n" +
                           boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"tolm-skin.png\"\r\n"
                           "Content-Type: image/png\r\n\r\n";
  const std::string tail = "\r\n" + boundary + "--\r\n";
  ASSERT_TRUE(upload.body.starts_with(head)) << upload.body.substr(0, 300);
  ASSERT_TRUE(upload.body.ends_with(tail));
  // What is left between head and tail is the file. The two asserts above have to stop the test
  // first, since without a matching head and tail this subtraction would cut out the wrong bytes
  // or wrap around.
  const std::string file = upload.body.substr(head.size(), upload.body.size() - head.size() - tail.size());
  EXPECT_NE(file, palette);
  // The upload is the re-encoded form, so the palette, its transparency table and the text chunk
  // are gone: the colour type is RGBA and only IHDR, IDAT and IEND remain.
  EXPECT_EQ(file, skins::validate_texture_png(palette, false).value());
  EXPECT_EQ(testing::png_header(file).color_type, testing::kPngRgba);
  EXPECT_EQ(testing::png_chunk_types(file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // Nothing local changes: no saved look, no pack.
  EXPECT_FALSE(fs::exists(data_dir() / "skin-studio.json"));
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
}

TEST_F(WardrobeOpsTest, AFailedUploadOrCapeChangeHasItsMessage) {
  const json args = {{"skin", sent_skin}, {"variant", "classic"}};
  Reply silent = Reply::text(200, "{}");
  silent.delay = std::chrono::seconds(20);
  // The reply is held back for 20 seconds and the client gives up after 2, so the "no answer" row
  // ends in a timeout. The limit is shortened only to keep the test quick; it must stay well below
  // the delay.
  fakes->skins.skin_client.request = std::chrono::milliseconds(2'000);
  const struct {
    const char* label;
    Reply reply;
    const char* upload;
    const char* cape;
  } cases[] = {
      {"401", Reply::text(401, ""),
       "Minecraft rejected this session. Sign in again with an account that owns Java Edition.",
       "Minecraft rejected this session. Sign in again with an account that owns Java Edition."},
      {"429", Reply::text(429, ""), "The skin service is busy. Wait a little and try again.",
       "The skin service is busy. Wait a little and try again."},
      {"no answer", silent, "Skin upload failed. Check your connection.", "Cape update failed. Check your connection."},
  };
  for (const auto& c : cases) {
    // Replaces the successful answers from SetUp. The core is shared by all rows, so this also
    // shows that a 401 from the skin service leaves the saved sign-in usable: the next row gets
    // through to the service again and reports its 429.
    services.on(kMinecraftHost, kSkinsPath, {c.reply});
    services.on(kMinecraftHost, kActiveCapePath, {c.reply});
    EXPECT_EQ(error_of("skinApply", args), c.upload) << c.label;
    EXPECT_EQ(error_of("capeApply", {{"id", ""}}), c.cape) << c.label;
  }
}

TEST_F(WardrobeOpsTest, AnEmptyCapeIdHidesTheCapeWithoutReadingTheProfile) {
  const Result<json> reply = dispatch("capeApply", {{"id", ""}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, true);
  const std::vector<LoggedRequest> changes = services.requests(kMinecraftHost, kActiveCapePath);
  ASSERT_EQ(changes.size(), 1u);
  // Hiding is a DELETE without a body, while showing a cape is a PUT that names it, so an empty id
  // must never reach the ownership check, where no cape would match it.
  EXPECT_EQ(changes[0].method, "DELETE");
  EXPECT_EQ(changes[0].body, "");
  EXPECT_EQ(changes[0].header("Authorization"), std::string("Bearer ") + kFreshToken);
  // The one profile request is the refresh's own check of the player.
  EXPECT_EQ(services.requests(kMinecraftHost, testing::kProfilePath).size(), 1u);
}

TEST_F(WardrobeOpsTest, OnlyACapeOfTheProfileIsShown) {
  const json owned = {{"id", "Cape-A"}, {"alias", "Migrator"}, {"state", "INACTIVE"}, {"url", texture_url("0")}};
  const struct {
    const char* label;
    json profile_capes;  // null: no `capes` key
    const char* id;
  } refused[] = {
      {"other letter case", json::array({owned}), "cape-a"},
      {"not listed", json::array({owned}), "Cape-B"},
      {"capes missing", nullptr, "Cape-A"},
      {"capes an object", {{"Cape-A", owned}}, "Cape-A"},
      {"capes empty", json::array(), "Cape-A"},
      {"id a number", json::array({{{"id", 5}}}), "5"},
  };
  for (const auto& c : refused) {
    testing::FakeSignInServices::Script script = microsoft.script();
    // Begins again from the stock profile, because an earlier row may have erased the capes key or
    // replaced it with an object.
    script.profile = testing::minecraft_profile();
    if (c.profile_capes.is_null()) {
      script.profile.erase("capes");
    } else {
      script.profile["capes"] = c.profile_capes;
    }
    microsoft.set_script(script);
    // The id is matched exactly and as text: "cape-a" does not find "Cape-A", and "5" does not
    // find the number 5. A capes value that is absent or not an array counts as owning nothing and
    // gives the same message, not an error of its own.
    EXPECT_EQ(error_of("capeApply", {{"id", c.id}}), "This cape is not owned by your selected account.") << c.label;
  }
  // Checked after all the refused rows, so not one of them sent a change to the active cape.
  EXPECT_TRUE(services.requests(kMinecraftHost, kActiveCapePath).empty());

  // The owned cape stands second, behind one without alias or url, so the search has to go past
  // the first entry and must not stumble over incomplete ones.
  set_profile(json::array({{{"id", "Other"}, {"state", "ACTIVE"}}, owned}));
  const Result<json> shown = dispatch("capeApply", {{"id", "Cape-A"}});
  ASSERT_TRUE(shown.ok()) << shown.error();
  EXPECT_EQ(*shown, true);
  const std::vector<LoggedRequest> changes = services.requests(kMinecraftHost, kActiveCapePath);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].method, "PUT");
  EXPECT_EQ(changes[0].body, R"({"capeId":"Cape-A"})");
  EXPECT_EQ(changes[0].header("Content-Type"), "application/json");
  EXPECT_EQ(changes[0].header("Authorization"), std::string("Bearer ") + kFreshToken);
  EXPECT_EQ(microsoft.problems(), std::vector<std::string>{});
}

TEST_F(WardrobeOpsTest, AnEmptyProfileHasAnEmptyWardrobe) {
  const Result<json> reply = dispatch("skinWardrobe");
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The comparison is on the dumped text, which works because json objects keep their keys sorted.
  // Without a worn skin the skin is null, yet the variant still has a value, "classic".
  EXPECT_EQ(reply->dump(), R"({"capes":[],"skin":null,"variant":"classic"})");
}

TEST_F(WardrobeOpsTest, TheWardrobeHoldsTheFirstHundredCapesAndTheWornSkinOverOneConnection) {
  json capes = json::array();
  // 120 is above the limit of 100, so the cut can be seen. The next lines bend single entries: an
  // alias with underscores has to come back unchanged, an absent id or alias becomes null without
  // dropping the cape, and a numeric id stays a number.
  for (int seed = 0; seed < 120; ++seed)
    capes.push_back(served_cape(seed, cape_png, seed == 1 ? "ACTIVE" : "INACTIVE"));
  capes[0]["alias"] = "Pan_Cape_2024";
  capes[2].erase("id");
  capes[2].erase("alias");
  capes[3]["id"] = 42;
  const std::string skin_png = png_file({.height = 32});
  const std::string worn = texture_id(500);
  testing::serve_texture(services, worn, skin_png);
  testing::serve_texture(services, texture_id(501), png_file({}));
  // The worn skin stands between an inactive entry and a second active one, both pointing at
  // another texture. Taking the first entry, or the last active one, would therefore give the
  // wrong picture and the wrong variant.
  set_profile(capes, json::array({{{"state", "INACTIVE"}, {"url", texture_url(texture_id(501))}},
                                  {{"state", "ACTIVE"}, {"url", texture_url(worn)}, {"variant", "SLIM"}},
                                  {{"state", "ACTIVE"}, {"url", texture_url(texture_id(501))}}}));

  const Result<json> reply = dispatch("skinWardrobe");
  ASSERT_TRUE(reply.ok()) << reply.error();
  const json& listed = (*reply)["capes"];
  ASSERT_EQ(listed.size(), 100u);
  EXPECT_EQ(listed[0],
            (json{{"active", false}, {"id", "cape-0"}, {"name", "Pan_Cape_2024"}, {"texture", cape_data_url}}));
  EXPECT_EQ(listed[1]["active"], true);
  EXPECT_EQ(listed[2], (json{{"active", false}, {"id", nullptr}, {"name", nullptr}, {"texture", cape_data_url}}));
  EXPECT_EQ(listed[3]["id"], 42);
  // Index 99 holding cape-99 shows that the first hundred were taken in the profile's order, not
  // just any hundred.
  EXPECT_EQ(listed[99]["id"], "cape-99");
  EXPECT_EQ((*reply)["skin"], skins::png_data_url(skins::validate_texture_png(skin_png, false).value()));
  EXPECT_EQ((*reply)["variant"], "slim");

  // Asks about all 120 textures, so a count of 100 means the capes past the limit were not even
  // downloaded.
  const std::vector<LoggedRequest> downloads = cape_downloads(120);
  EXPECT_EQ(downloads.size(), 100u);
  // The avatar cache of the refresh fetched the worn skin on its own client; the wardrobe's
  // fetch of it is the last request.
  const LoggedRequest last = services.requests().back();
  EXPECT_EQ(last.path, texture_path(worn));
  // Starts with the connection of the skin download and adds that of each cape download. One
  // element left at the end means that all of them shared a single connection.
  std::set<int> connections{last.connection};
  for (const LoggedRequest& request : downloads) connections.insert(request.connection);
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(WardrobeOpsTest, TheFirstFailingEntryEndsTheWardrobe) {
  const struct {
    const char* label;
    // Also the number of downloads expected: with the cape at index 2 failing, seeds 0 and 1 were
    // fetched, which makes 2. With -1 all five capes are fetched before the skin is looked at.
    int failing;  // the cape that fails, -1: none
    json failing_cape;
    json skins;
    const char* expected;
  } cases[] = {
      {"cape without url", 2, {{"id", "c"}, {"state", "ACTIVE"}}, json::array(), "Cape has no texture."},
      {"cape url a number", 2, {{"id", "c"}, {"url", 7}}, json::array(), "Cape has no texture."},
      {"cape a text", 2, "cape", json::array(), "Cape has no texture."},
      {"cape of skin size", 2, served_cape(90, png_file({})), json::array(), "Capes must be a static 64 × 32 PNG."},
      {"cape not official",
       2,
       {{"url", "https://example.com/texture/" + texture_id(0)}},
       json::array(),
       "Use an official textures.minecraft.net texture URL or a player name."},
      {"active skin without url", -1, nullptr, json::array({{{"state", "ACTIVE"}, {"variant", "SLIM"}}}),
       "Skin has no texture."},
  };
  for (const auto& c : cases) {
    SetUp();
    json capes = json::array();
    for (int seed = 0; seed < 5; ++seed)
      capes.push_back(seed == c.failing ? c.failing_cape : served_cape(seed, cape_png));
    set_profile(capes, c.skins);
    // Taken as a starting value because the fake services outlive SetUp and may still hold the
    // requests of earlier rows. The cape of skin size uses seed 90, outside the five counted here,
    // so its own download does not disturb the result.
    const size_t before = cape_downloads(5).size();
    EXPECT_EQ(error_of("skinWardrobe"), c.expected) << c.label;
    // Nothing after the failing cape is fetched.
    EXPECT_EQ(cape_downloads(5).size() - before, c.failing < 0 ? 5u : static_cast<size_t>(c.failing)) << c.label;
  }
}

TEST_F(WardrobeOpsTest, OnlyTheVariantSlimInCapitalsIsSlim) {
  testing::serve_texture(services, texture_id(7), png_file({}));
  // The profile's spelling is matched exactly, unlike the lower-case "slim" that skinApply takes
  // from the page. Any other text falls back to "classic" and the skin is still delivered.
  for (const char* variant : {"slim", "Slim", "CLASSIC"}) {
    set_profile(json::array(),
                json::array({{{"state", "ACTIVE"}, {"url", texture_url(texture_id(7))}, {"variant", variant}}}));
    const Result<json> reply = dispatch("skinWardrobe");
    ASSERT_TRUE(reply.ok()) << variant << ": " << reply.error();
    EXPECT_EQ((*reply)["variant"], "classic") << variant;
    EXPECT_TRUE((*reply)["skin"].is_string()) << variant;
  }
}

// The ops hold no runner, so the operation record is not theirs: after each, the snapshot shows
// the record as it was, never an "authenticating" phase that nothing ends.
TEST_F(WardrobeOpsTest, EveryOpLeavesTheOperationRecordAsItWas) {
  model::Operation finished;
  finished.id = testing::kGameId;
  finished.game_id = testing::kGameId;
  finished.phase = model::Phase::kReady;
  finished.message = "Backup saved.";
  // Runs every op with no record and with a finished one, since an op could go wrong either by
  // creating a record or by overwriting one.
  for (const std::optional<model::Operation>& before : {std::optional<model::Operation>(), std::optional(finished)}) {
    for (const OpCall& op : every_op()) {
      SetUp();
      set_profile(json::array({served_cape(0, cape_png)}));
      core->operation.with([&](std::optional<model::Operation>& held) { held = before; });
      const Result<json> reply = dispatch(op.op, op.args);
      ASSERT_TRUE(reply.ok()) << op.op << ": " << reply.error();
      const json shown = dispatch("snapshot").value()["operation"];
      // The operation is null in the rounds without a record, and only an object can be asked for
      // its phase.
      EXPECT_NE(shown.is_object() ? shown["phase"] : json(nullptr), "authenticating") << op.op;
      EXPECT_EQ(core->operation.copy(), before) << op.op;
      EXPECT_TRUE(shell->events_named("operation").empty()) << op.op;
    }
  }
}

// A cancel is for the long operation running now: with none running it arms nothing, and one
// meant for a job running beside a skin op neither stops the op nor is used up by it.
TEST_F(WardrobeOpsTest, ACancelNeverStopsASkinOp) {
  for (const bool job_running : {false, true}) {
    for (const OpCall& op : every_op()) {
      SetUp();
      set_profile(json::array({served_cape(0, cape_png)}));
      // Has to be set before the cancel, because whether a job is running when the cancel arrives
      // decides if the flag is armed.
      core->busy = job_running;
      ASSERT_TRUE(dispatch("cancel").ok());
      const Result<json> reply = dispatch(op.op, op.args);
      EXPECT_TRUE(reply.ok()) << op.op << (job_running ? " beside a job" : "") << ": " << reply.error();
      // Both halves of the rule in one comparison: without a job the flag was never raised, and
      // with one it is still raised after the op, left for the job it was meant for.
      EXPECT_EQ(core->cancel.load(), job_running) << op.op;
    }
  }
}

TEST_F(WardrobeOpsTest, EveryOpsRefreshUpdatesTheAccountAndSavesTheLibrary) {
  for (const OpCall& op : every_op()) {
    SetUp();
    testing::FakeSignInServices::Script script = microsoft.script();
    script.profile["name"] = "Renamed";
    // The fixture switches rotation off; here it is on, so the refresh hands back a new saved
    // secret that has to replace the one it used.
    script.rotated = "M.R3_rotated";
    script.profile["capes"] = json::array({served_cape(0, cape_png)});
    microsoft.set_script(script);
    const Result<json> reply = dispatch(op.op, op.args);
    ASSERT_TRUE(reply.ok()) << op.op << ": " << reply.error();
    // Read from the file and not from the core, because an update that stayed in memory would be
    // lost at the next start. The rotated secret is checked in the credential store instead.
    const json saved = json::parse(testing::read_file(data_dir() / "state.json"));
    const json& account = saved["accounts"][0];
    EXPECT_EQ(account["name"], "Renamed") << op.op;
    EXPECT_EQ(account["verified"], "2025-01-02T03:04:05+00:00") << op.op;
    EXPECT_EQ(fakes->credentials.secret(accounts::sign_in_entry(testing::kProfileId)), "M.R3_rotated") << op.op;
  }
}

}  // namespace
}  // namespace tolm::commands
