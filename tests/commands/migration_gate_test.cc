/*
 * Tests the gate that refuses an op once the folder the Core works in and the folder the
 * environment resolves to are no longer the same. Some tests ask for ops by name through error_of
 * and so cover the whole dispatch path. Others call apply_migration_gate through gate_error,
 * choosing the Core, the folder variables and the exempt flag themselves. relocate makes the two
 * folders differ by leaving a pointer in the data folder the Core still uses.
 */
#include "commands/migration_gate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/dispatch_fixture.h"
#include "commands/messages.h"
#include "commands/op_table.h"

namespace tolm::commands {
namespace {
constexpr const char* kInvalidStorageLocation = "Invalid storage location file";
constexpr const char* kMigrationComplete = "Storage migration is complete. Restart TOLM before making more changes.";
namespace fs = std::filesystem;
using testing::write_file;

// Written out rather than read from the op table, so an op that gains or loses its exemption there
// fails the test.
const std::set<std::string> kExempt = {"snapshot",      "storageUsage", "openFolder", "restart",     "openLink",
                                       "reportPreview", "exportReport", "reports",    "knownIssues", "matchIssue"};

class MigrationGateTest : public DispatchTest {
 protected:
  // What a finished storage relocation leaves: a copy holding state.json and the pointer to it.
  void relocate() {
    const fs::path copy = root / "moved";
    write_file(copy / "state.json", "{}");
    write_file(data_dir() / model::kStorageLocationFile, R"({"path": ")" + copy.string() + R"(", "schema": 1})");
  }

  Status gate(const model::Core& c, const model::FolderVariables& folders, bool exempt = false) {
    return apply_migration_gate(c, folders, exempt);
  }
  std::string gate_error(const model::Core& c, const model::FolderVariables& folders, bool exempt = false) {
    const Status status = gate(c, folders, exempt);
    return status.ok() ? "(passes)" : status.error();
  }
};

TEST_F(MigrationGateTest, AfterARelocationOnlyTheTenExemptOpsPass) {
  // Baseline: before the move no op gives this answer, so the refusals below come from relocate
  // alone.
  for (const OpRow& entry : operation_rows()) EXPECT_NE(error_of(entry.name), kMigrationComplete) << entry.name;

  relocate();
  std::set<std::string> passed;
  for (const OpRow& entry : operation_rows()) {
    // Any other answer counts as passing, an op's own error included.
    if (error_of(entry.name) != kMigrationComplete) passed.emplace(entry.name);
  }
  EXPECT_EQ(passed, kExempt);
  // The gate answers before the name is looked up, and names match by case: "Snapshot" is not the
  // exempt "snapshot".
  EXPECT_EQ(error_of("noSuchOp"), kMigrationComplete);
  EXPECT_EQ(error_of("Snapshot"), kMigrationComplete);
  EXPECT_FALSE(core->busy.load());
}

TEST_F(MigrationGateTest, ComparesCanonicalFolders) {
  const model::FolderVariables folders = context.folders;
  // The same folder written another way.
  const auto same =
      testing::core_with_games(root / "." / model::kApplicationId / ".." / model::kApplicationId, {}, shell);
  EXPECT_EQ(gate_error(*same, folders), "(passes)");

  // Neither side exists: nothing to compare, the request passes.
  const model::FolderVariables nowhere{std::nullopt, (root / "no-xdg").string(), std::nullopt};
  const auto gone = testing::core_with_games(root / "no-data", {}, shell);
  EXPECT_EQ(gate_error(*gone, nowhere), "(passes)");

  // Only one side exists: caught.
  EXPECT_EQ(gate_error(*gone, folders), kMigrationComplete);
  EXPECT_EQ(gate_error(*core, nowhere), kMigrationComplete);
  EXPECT_EQ(gate_error(*core, nowhere, /*exempt=*/true), "(passes)");
}

TEST_F(MigrationGateTest, AFolderThatCannotBeResolvedRefusesEveryOp) {
  // Exemption covers only a folder that differs. A pointer that cannot be parsed leaves nothing to
  // compare, so even snapshot is refused.
  write_file(data_dir() / model::kStorageLocationFile, "not json");
  EXPECT_EQ(error_of("snapshot"), kInvalidStorageLocation);
  EXPECT_EQ(error_of("launch"), kInvalidStorageLocation);

  const model::FolderVariables no_home{};
  EXPECT_EQ(gate_error(*core, no_home, /*exempt=*/true),
            "The local data folder is unknown: neither XDG_DATA_HOME nor HOME names an absolute folder.");
}

TEST_F(MigrationGateTest, ACoreWithoutADesktopSkipsTheGate) {
  make_core({}, /*with_shell=*/false);
  relocate();
  EXPECT_EQ(gate_error(*core, context.folders), "(passes)");
  // Despite the pointer, the request gets as far as the name lookup.
  EXPECT_EQ(error_of("noSuchOp"), "Unknown launcher command.");
}

}  // namespace
}  // namespace tolm::commands
