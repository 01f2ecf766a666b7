// The import transaction under a failure of any one file-system call of a Modrinth pack's apply,
// and under a process that ends at any call: the game's backed-up items and a file the pack
// replaces beside them are either as before or as the finished import left them, and the game
// launches; or the game is marked for recovery, its launch is refused, and restoring the import's
// backup brings the whole earlier state back and lets it launch. The source and a file outside
// the data directory never change.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/receipt.h"
#include "imports/game_tree.h"
#include "imports/import_apply.h"
#include "imports/import_fixture.h"
#include "platform/game_windows.h"
#include "platform/linux/posix_process_spawner.h"
#include "support/fake_credential_store.h"

namespace tolm::imports {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

constexpr const char* kNeedsRecovery =
    "An interrupted import needs recovery. Restore the pre-import backup before playing.";

// What the sweeps compare: the seven items and the folder of the player's file that the pack
// replaces.
std::vector<std::string> watched_names() {
  std::vector<std::string> names = item_names();
  names.push_back("defaultconfigs");
  return names;
}

class PackApply : public ImportFixture {
 public:
  explicit PackApply(testing::FakeServices& shared) : ImportFixture(&shared, testing::TempPlace::kInMemory) {
    write_file(game() / "saves/World/level.dat", "level");
    write_file(game() / "mods/old.jar", "old mod");
    write_file(game() / "mods/a.jar", "our a");
    write_file(game() / "config/a.toml", "our config");
    write_file(game() / "options.txt", "fov:70");
    write_file(game() / "defaultconfigs/x.toml", "player x");
    write_file(sentinel(), "sentinel");
    // Installed, with a player chosen, so that a launch reaches the check of the transaction;
    // the game has no receipt, so a launch past that check stops at the receipt.
    core->state.with([](model::Data& data) {
      data.games.at(0).installed = true;
      model::Account steve;
      steve.id = "3c5b1a5e-9f6d-4f7e-8a3b-2d1c0e9f8a7b";
      steve.name = "Steve";
      steve.kind = "offline";
      steve.uuid = "5627dd98e6be3c21b8a8e92344183641";
      data.accounts.push_back(steve);
      data.selected_account = data.accounts.back().id;
    });
    token = review_pack("pack.mrpack", {pack_file("mods/a.jar", "pack a"), pack_file("mods/b.jar", "pack b")},
                        {{"overrides/config/a.toml", "pack config"},
                         {"overrides/defaultconfigs/x.toml", "pack x"},
                         {"client-overrides/options.txt", "fov:90"}});
    before = watched();
    source_before = tree_of(source_dir.path());
    armed_from = files->call_count();
  }

  fs::path sentinel() const { return outside.path() / "sentinel"; }
  Tree watched() const { return tree_of(game(), watched_names()); }
  std::string transaction_state() const {
    if (!fs::exists(game() / "transaction.json")) return "";
    return json::parse(read_file(game() / "transaction.json")).value("state", "");
  }

  // The error of a launch of the game, as the launch job starts it.
  std::string launch_error() {
    const Status launched = engine::launch_game(engine, *core, testing::kGameId, std::nullopt, {});
    return launched.ok() ? std::string() : launched.error();
  }

  // Whatever happened: the source and the outside file are unchanged, and the game holds the
  // earlier state or the complete import and launches past the transaction's check; or it is
  // refused a launch until the import's backup is restored, which gives the earlier state. True
  // in that last case.
  bool expect_before_complete_or_recoverable(const Tree& complete) {
    EXPECT_EQ(tree_of(source_dir.path()), source_before);
    EXPECT_EQ(read_file(sentinel()), "sentinel");
    const Tree now = watched();
    if (transaction_state() != "applying") {
      EXPECT_TRUE(now == before || now == complete) << "neither the earlier state nor the import";
      EXPECT_EQ(launch_error(), engine::kReceiptMissing);
      return false;
    }
    EXPECT_EQ(launch_error(), kNeedsRecovery);
    const std::string backup = json::parse(read_file(game() / "transaction.json")).value("backup", "");
    const Status restored = restore_backup(imports, *core, testing::kGameId, backup);
    EXPECT_TRUE(restored.ok()) << restored.error();
    EXPECT_EQ(watched(), before);
    EXPECT_EQ(transaction_state(), "complete");
    EXPECT_EQ(launch_error(), engine::kReceiptMissing);
    return true;
  }

  testing::TempDir outside{testing::TempPlace::kInMemory};
  testing::FakeCredentialStore credentials;
  platform::PosixProcessSpawner spawner;
  platform::NoGameWindows windows;
  const catalog::Catalog catalog{http, clock, *files, dir.path()};
  const skins::Skins skins{http, clock};
  const crash::Crash crash{};
  const engine::Engine engine{http, clock, credentials, spawner, windows, sleeper, catalog, skins, crash};
  std::string token;
  Tree before;
  Tree source_before;
  uint64_t armed_from = 0;
};

class ApplyFaultSweep : public ::testing::Test {
 protected:
  // The calls of a clean apply and the state it leaves.
  void SetUp() override {
    PackApply clean(services);
    const Status applied = clean.apply(clean.token);
    ASSERT_TRUE(applied.ok()) << applied.error();
    calls = clean.files->call_count() - clean.armed_from;
    complete = clean.watched();
    ASSERT_GT(calls, 40u);
    ASSERT_EQ(complete.at("defaultconfigs/x.toml"), "pack x");
  }

  testing::FakeServices services;
  uint64_t calls = 0;
  Tree complete;
};

constexpr int kApplyErrors[] = {ENOSPC, EIO, EBUSY};

TEST_F(ApplyFaultSweep, AFailedCallLeavesTheGameBeforeCompleteOrRecoverable) {
  int rolled_back = 0;
  for (uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    PackApply f(services);
    f.files->fail_call(f.armed_from + n, kApplyErrors[n % 3]);
    const Status applied = f.apply(f.token);
    if (applied.ok()) {
      EXPECT_EQ(f.watched(), complete);
      EXPECT_EQ(f.transaction_state(), "complete");
      EXPECT_EQ(f.launch_error(), engine::kReceiptMissing);
      continue;
    }
    if (f.transaction_state() == "applying" && applied.error().starts_with("Import interrupted.")) {
      const std::string backup = json::parse(read_file(f.game() / "transaction.json")).value("backup", "");
      EXPECT_TRUE(applied.error().starts_with("Import interrupted. Restore backup " + backup + " before playing. "))
          << applied.error();
    } else if (applied.error().starts_with("Import failed; original content restored. ")) {
      EXPECT_EQ(f.watched(), f.before);
      ++rolled_back;
    }
    f.expect_before_complete_or_recoverable(complete);
  }
  // Each move into the game was among the calls that failed.
  EXPECT_GE(rolled_back, 5);
}

TEST_F(ApplyFaultSweep, ARollbackThatFailsTooLeavesTheGameBlockedUntilTheBackupIsRestored) {
  // A move into the game fails; then, in turn, each later call (the rollback's among them).
  int interrupted = 0;
  for (uint64_t n = 1; n <= calls + 80; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    PackApply f(services);
    f.files->fail_next_rename_onto(EBUSY, f.game() / "mods/b.jar");
    f.files->fail_call(f.armed_from + n, kApplyErrors[n % 3]);
    const Status applied = f.apply(f.token);
    ASSERT_FALSE(applied.ok());
    if (applied.error().starts_with("Import interrupted.")) {
      ++interrupted;
      ASSERT_EQ(f.transaction_state(), "applying");
      const std::string backup = json::parse(read_file(f.game() / "transaction.json")).value("backup", "");
      EXPECT_TRUE(applied.error().starts_with("Import interrupted. Restore backup " + backup + " before playing. "))
          << applied.error();
    }
    f.expect_before_complete_or_recoverable(complete);
  }
  EXPECT_GE(interrupted, 10);
}

TEST_F(ApplyFaultSweep, AnApplyEndedAtAnyCallLeavesTheGameBeforeCompleteOrRecoverable) {
  int held = 0;
  for (uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    PackApply f(services);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      f.files->exit_at_call(f.armed_from + n, 3);
      ::_exit(f.apply(f.token).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // As after a restart: the review is gone with the process; the files tell what happened.
    held += f.expect_before_complete_or_recoverable(complete);
  }
  // Each move into the game was among the calls the process ended at.
  EXPECT_GE(held, 5);
}

}  // namespace
}  // namespace tolm::imports
