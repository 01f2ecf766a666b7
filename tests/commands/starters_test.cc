/*
 * Drives game duplication and content removal and checks what each leaves in the library, on disk
 * and in the operation record. Duplicate runs go through the dispatcher, while the removal test
 * calls start_remove_content directly. In both, a started operation answers ok even when it is
 * then refused, so the refusal is read from core->operation, the state these tests share with the
 * code under test. The record is read straight after the call returns, so the tests rely on the
 * work being finished by then.
 */
#include "commands/starters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "commands/dispatch_fixture.h"
#include "model/state_file.h"
#include "storage/path_safety.h"

namespace tolm::commands {
namespace {
constexpr const char* kStopGameFirst = "Stop this game before changing its files.";
constexpr const char* kLinksRefused = "Links and junctions are not permitted here.";
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::read_file;
using testing::write_file;

class DuplicateTest : public DispatchTest {
 protected:
  // Builds its own core instead of calling the base SetUp, because the source needs non-default
  // playtime, last_played, loader and tags: a copy that lost or wrongly kept one of them would
  // otherwise look the same.
  void SetUp() override {
    model::Game source = testing::sample_game(kGameId, "Survival", "Survival - 1.21.4");
    source.installed = true;
    source.verified = "2025-02-03T04:05:06+00:00";
    source.playtime = 3600;
    source.last_played = "2025-03-04T05:06:07+00:00";
    source.loader = "fabric:0.16.9";
    source.tags = {"survival"};
    make_core({source});
    write_file(source_folder() / "mods" / "a.jar", "jar bytes");
    write_file(source_folder() / "saves" / "World" / "level.dat", "level");
  }

  fs::path source_folder() const { return data_dir() / "games" / "Survival - 1.21.4"; }
  model::Data library() const { return core->state.copy(); }
};

TEST_F(DuplicateTest, MakesASelectedVerifiedCopyWithAFreshHistory) {
  // The second round duplicates the same source again, which forces a clash of both name and
  // folder with the first copy.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(dispatch("duplicate", {{"id", kGameId}}).value(), (json{{"started", true}}));
    const model::Operation record = *core->operation.copy();
    EXPECT_EQ(record.phase, model::Phase::kReady) << record.message;
    EXPECT_EQ(record.message, "Game duplicated.");
    EXPECT_EQ(record.game_id, kGameId);
  }
  const model::Data data = library();
  ASSERT_EQ(data.games.size(), 3u);
  const model::Game& source = data.games[0];
  for (const model::Game& copy : {data.games[1], data.games[2]}) {
    EXPECT_TRUE(is_uuid_text(copy.id));
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.name, "Survival copy");
    EXPECT_EQ(copy.playtime, 0u);
    EXPECT_EQ(copy.last_played, std::nullopt);
    // The expected copy starts from the source and takes over only the fields that may differ, so
    // the whole-struct comparison also catches a change in fields not named here.
    model::Game expected = source;
    expected.id = copy.id;
    expected.name = copy.name;
    expected.folder = copy.folder;
    expected.playtime = 0;
    expected.last_played.reset();
    EXPECT_EQ(copy, expected) << "a field other than the four changed";
    ASSERT_TRUE(copy.folder.has_value());
    const fs::path folder = data_dir() / "games" / *copy.folder;
    EXPECT_EQ(read_file(folder / "mods" / "a.jar"), "jar bytes");
    EXPECT_EQ(read_file(folder / "saves" / "World" / "level.dat"), "level");
  }
  EXPECT_EQ(data.games[1].folder, "Survival copy - 1.21.4");
  // Names may repeat but folders may not: both copies are called "Survival copy", and the second
  // folder gets " (2)".
  EXPECT_EQ(data.games[2].folder, "Survival copy - 1.21.4 (2)");
  EXPECT_EQ(data.selected_game, data.games[2].id);
  const Result<model::Data> saved = model::load_state(data_dir());
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, data);
}

TEST_F(DuplicateTest, RefusesARunningGameBeforeCopying) {
  core->running.with([](auto& running) { running[kGameId] = model::GameSession{.pid = 4242}; });
  ASSERT_TRUE(dispatch("duplicate", {{"id", kGameId}}).ok());
  std::vector<std::string> phases;
  for (const auto& event : shell->events_named("operation")) phases.push_back(event.value["phase"]);
  EXPECT_EQ(phases, (std::vector<std::string>{"planning", "failed"}));
  EXPECT_EQ(core->operation.copy()->message, kStopGameFirst);
  EXPECT_EQ(library().games.size(), 1u);
}

TEST_F(DuplicateTest, AFailedCopyLeavesNoLibraryEntry) {
  // The link sits inside mods, so the refusal has to come from walking the tree, not from looking
  // at the game folder alone.
  fs::create_symlink("/etc/hostname", source_folder() / "mods" / "link.jar");
  ASSERT_TRUE(dispatch("duplicate", {{"id", kGameId}}).ok());
  EXPECT_EQ(core->operation.copy()->message, kLinksRefused);
  EXPECT_EQ(library().games.size(), 1u);
  EXPECT_EQ(library().selected_game, std::nullopt);
}

TEST_F(DispatchTest, RemovingContentChecksTheGameAndTheItemFirst) {
  const fs::path item = data_dir() / "games" / kGameId / "mods" / "a.jar";
  write_file(data_dir() / "outside.jar", "elsewhere");
  const struct {
    const char* name;
    bool running;
    bool link;
    const char* expected;
  } cases[] = {
      {"a running game", true, false, kStopGameFirst},
      {"an item that is a link", false, true, kLinksRefused},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    // The second case needs the path free, since create_symlink fails on the regular file the
    // first case left. The error code overload keeps the first round, with nothing to remove, from
    // throwing.
    fs::remove(item, ec);
    if (c.link) {
      fs::create_directories(item.parent_path());
      fs::create_symlink(data_dir() / "outside.jar", item);
    } else {
      write_file(item, "jar");
    }
    core->running.with([&](auto& running) {
      running.clear();
      if (c.running) running[kGameId] = model::GameSession{.pid = 1};
    });
    ASSERT_TRUE(start_remove_content(context, core, kGameId, "mods/a.jar").ok());
    EXPECT_EQ(core->operation.copy()->message, c.expected) << c.name;
    // symlink_status looks at the link itself; a plain exists would follow it and answer for
    // outside.jar.
    EXPECT_TRUE(fs::exists(fs::symlink_status(item))) << c.name << ": the item moved";
    EXPECT_FALSE(fs::exists(data_dir() / "trash")) << c.name;
  }
}

}  // namespace
}  // namespace tolm::commands
