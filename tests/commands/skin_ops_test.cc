// The saved look and skin files through the dispatcher: skinSave, skinStudio, skinImport and
// skinSync as the page calls them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "commands/dispatch_fixture.h"
#include "skins/skins.h"
#include "support/png_writer.h"

namespace tolm::commands {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::read_file;
using testing::write_file;

// Each test starts from the fixture's data directory and looks at two results of an op: the reply,
// and what is on disk at look_file() and pack_dir(). Comparing both shows whether a refused call
// left something behind.
class SkinOpsTest : public DispatchTest {
 protected:
  fs::path look_file() const { return data_dir() / "skin-studio.json"; }
  fs::path pack_dir() const { return data_dir() / "games" / kGameId / "resourcepacks" / "TOLM_Skin"; }

  // The fixture skin as the page sends it, and as the program stores it after the re-encode.
  const std::string sent = skins::png_data_url(testing::png_file({}));
  // Expected values use this form and not sent, because the bytes may differ after the re-encode.
  const std::string stored = skins::png_data_url(skins::validate_texture_png(testing::png_file({}), false).value());
};

TEST_F(SkinOpsTest, SkinSaveStoresTheCapeOnlyForTolmOrTrue) {
  // Only the exact string "tolm" and the boolean true turn the cape on. "Tolm" differs in case and
  // 1 is a number, so both are saved as false without an error.
  const struct {
    const char* label;
    json cape;  // null: no `cape` key
    bool stored;
  } cases[] = {
      {"tolm", "tolm", true},  {"true", true, true},
      {"none", "none", false}, {"owned cape id", "5e1c7a9f-0d3b-4f4e-9c57-3f1d2b8a6e01", false},
      {"Tolm", "Tolm", false}, {"number", 1, false},
      {"false", false, false}, {"absent", nullptr, false},
  };
  for (const auto& c : cases) {
    json args = {{"skin", sent}, {"variant", "classic"}};
    // A null cape in the table leaves the key out of the call, which is how the "absent" row
    // differs from an explicit false.
    if (!c.cape.is_null()) args["cape"] = c.cape;
    const Result<json> saved = dispatch("skinSave", args);
    ASSERT_TRUE(saved.ok()) << c.label << ": " << saved.error();
    EXPECT_EQ((*saved)["cape"], c.stored) << c.label;
    EXPECT_EQ(json::parse(read_file(look_file()))["cape"], c.stored) << c.label;
  }
}

TEST_F(SkinOpsTest, SkinSaveWritesTheCompactLookAndBuildsEveryPack) {
  const Result<json> saved =
      dispatch("skinSave", {{"skin", sent}, {"variant", "slim"}, {"cape", "tolm"}, {"name", "Mine"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // An exact text match: keys in alphabetical order, no spaces and no newline at the end. The name
  // sent was "Mine", yet the file holds "Saved look", so the caller's name is not kept.
  EXPECT_EQ(read_file(look_file()), R"({"cape":true,"name":"Saved look","skin":")" + stored + R"(","variant":"slim"})");
  EXPECT_EQ(*saved, json::parse(read_file(look_file())));
  // The pack icon is the stored skin itself, byte for byte, so the data URL must decode to the
  // same PNG that was encoded.
  EXPECT_EQ(read_file(pack_dir() / "pack.png"), skins::decode_png_data_url(stored).value());
  EXPECT_EQ(read_file(pack_dir() / "assets/minecraft/textures/entity/cape.png"), skins::builtin_cape_png());

  const Result<json> studio = dispatch("skinStudio");
  ASSERT_TRUE(studio.ok()) << studio.error();
  EXPECT_EQ(*studio, *saved);
}

TEST_F(SkinOpsTest, AFailedSkinSaveLeavesTheSavedLookByteForByte) {
  ASSERT_TRUE(dispatch("skinSave", {{"skin", sent}, {"variant", "classic"}}).ok());
  // Taken after one good save, so the cases below have a real look to lose.
  const std::string before = read_file(look_file());
  // Each row breaks one thing. "QQ=" is three characters long, so its base64 padding is
  // incomplete. The last skin is one byte over 2 MiB (2 × 1,048,576 + 1) and has no data URL
  // prefix either; the size message is expected, so the length has to be checked before the
  // prefix.
  const struct {
    json args;
    const char* expected;
  } cases[] = {
      {{{"skin", sent}, {"variant", "Slim"}}, "Choose Classic or Slim arms."},
      {{{"skin", sent}}, "Choose Classic or Slim arms."},
      {{{"variant", "slim"}}, "Choose a skin."},
      {{{"skin", 5}, {"variant", "slim"}}, "Choose a skin."},
      {{{"skin", "data:image/jpeg;base64,QQ=="}, {"variant", "slim"}}, "Choose a PNG skin first."},
      {{{"skin", "data:image/png;base64,QQ="}, {"variant", "slim"}}, "Invalid PNG encoding."},
      {{{"skin", skins::png_data_url(testing::png_file({.width = 128, .height = 128}))}, {"variant", "slim"}},
       "Skins must be a static 64 × 64 or 64 × 32 PNG."},
      {{{"skin", std::string(2'097'153, 'A')}, {"variant", "slim"}}, "Texture exceeds the size limit."},
  };
  for (const auto& c : cases) {
    // The arguments are cut to 80 characters because the oversized skin would otherwise print two
    // megabytes on a failure.
    EXPECT_EQ(error_of("skinSave", c.args), c.expected) << c.args.dump().substr(0, 80);
    // Compared after every case, so the row that changed the file is the one reported.
    EXPECT_EQ(read_file(look_file()), before);
  }
}

TEST_F(SkinOpsTest, SkinStudioAnswersTheFileAsItIsOrNull) {
  const Result<json> none = dispatch("skinStudio");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->is_null());

  // The reply is whatever JSON the file holds: an array or a look with a numeric skin passes
  // through unchecked, with keys sorted by the dump. The last file is valid JSON of 1,048,578
  // bytes, two over 1 MiB, so its size alone makes it fail.
  const struct {
    std::string file;
    const char* expected;  // the reply as compact JSON, or the failure
  } cases[] = {
      {"[1,2]", "[1,2]"},
      {R"({"skin": 5, "extra": true})", R"({"extra":true,"skin":5})"},
      {"{", "The saved look is damaged. Choose a skin again."},
      {"", "The saved look is damaged. Choose a skin again."},
      {"[" + std::string(1'048'576, ' ') + "]", "Texture exceeds the 1 MB limit."},
  };
  for (const auto& c : cases) {
    write_file(look_file(), c.file);
    const Result<json> reply = dispatch("skinStudio");
    EXPECT_EQ(reply.ok() ? reply->dump() : reply.error(), c.expected) << c.file.substr(0, 40);
  }
  // A directory in place of the file gives a path that exists but can't be read as a file. That
  // must be an error and not the null of a missing look. The file has to go first, or the
  // directory could not be created.
  fs::remove(look_file());
  fs::create_directory(look_file());
  EXPECT_EQ(error_of("skinStudio"), "Could not read saved look.");
}

TEST_F(SkinOpsTest, SkinSyncWithoutALookBuildsNothing) {
  const Result<json> synced = dispatch("skinSync");
  ASSERT_TRUE(synced.ok()) << synced.error();
  // Having no look to sync counts as success, so the page needs no special case for it.
  EXPECT_EQ(*synced, true);
  EXPECT_FALSE(fs::exists(pack_dir()));
}

TEST_F(SkinOpsTest, SkinImportChecksAPngFileAndStoresNothing) {
  testing::TempDir dir;
  // The upper-case extension is deliberate: the check on the file name must ignore case. A height
  // of 32 covers the smaller of the two accepted sizes.
  write_file(dir / "hero.PNG", testing::png_file({.height = 32}));
  const Result<json> imported = dispatch("skinImport", {{"path", (dir / "hero.PNG").string()}});
  ASSERT_TRUE(imported.ok()) << imported.error();
  const std::string skin =
      skins::png_data_url(skins::validate_texture_png(testing::png_file({.height = 32}), false).value());
  // The name is fixed and not taken from "hero.PNG", and the skin comes back in its re-encoded
  // form.
  EXPECT_EQ(*imported, json({{"name", "Imported skin"}, {"skin", skin}, {"variant", "classic"}}));
  EXPECT_FALSE(fs::exists(look_file()));

  // The length is given because the bytes contain NULs; without it the string would end after the
  // first four. The content is a JPEG header under a .png name, so only a look at the bytes can
  // refuse it.
  write_file(dir / "photo.png", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
  // One byte over 1 MiB and not a PNG either; the size message is expected, so size is judged
  // before content.
  write_file(dir / "big.png", std::string(1'048'577, 'x'));
  // This file and the next hold a valid PNG, which leaves the name as the only reason to refuse
  // them.
  write_file(dir / "hero", testing::png_file({}));
  write_file(dir / "hero.jpg", testing::png_file({}));
  fs::create_directory(dir / "folder.png");
  // The rows show the order of the checks: argument, name, opening, file type, then size and
  // content. "folder.png/" fails on its name because a path ending in a slash has no file name and
  // so no extension, while the same folder without the slash gets as far as the file type.
  const struct {
    json args;
    const char* expected;
  } cases[] = {
      {json::object(), "Missing path."},
      {{{"path", 5}}, "Missing path."},
      {{{"path", (dir / "hero").string()}}, "Choose a PNG skin image."},
      {{{"path", (dir / "hero.jpg").string()}}, "Choose a PNG skin image."},
      {{{"path", (dir / "folder.png").string() + "/"}}, "Choose a PNG skin image."},
      {{{"path", (dir / "gone.png").string()}}, "Could not open this skin image."},
      {{{"path", (dir / "folder.png").string()}}, "Unsupported file type."},
      {{{"path", (dir / "photo.png").string()}}, "Choose a valid PNG image."},
      {{{"path", (dir / "big.png").string()}}, "Texture exceeds the 1 MB limit."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of("skinImport", c.args), c.expected) << c.args.dump();
}

TEST_F(SkinOpsTest, SkinImportRefusesAFifoWithoutWaitingForAWriter) {
  testing::TempDir dir;
  const fs::path fifo = dir / "x.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Runs on its own thread because opening a FIFO for reading normally blocks until a writer
  // appears, and that would hang the whole test run.
  auto reply = std::async(std::launch::async, [&] { return error_of("skinImport", {{"path", fifo.string()}}); });
  // The future from std::async waits for its thread when destroyed, so a stuck import has to be
  // freed before FAIL returns, or the test would hang there instead.
  if (reply.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // The import is stuck in open: a writer that opens and closes the FIFO frees it.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "skinImport blocked on a FIFO";
  }
  EXPECT_EQ(reply.get(), "Unsupported file type.");
}

}  // namespace
}  // namespace tolm::commands
