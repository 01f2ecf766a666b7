// The drop classification through the harness: the reply line exactly as the page receives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "harness/harness_process.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::harness {
namespace {
using nlohmann::json;
using testing::kGameId;
using testing::kOtherGameId;

class ImportsDispatchTest : public HarnessTest {};

TEST_F(ImportsDispatchTest, ClassifyDropReplyLine) {
  model::Data data;
  data.games = {testing::sample_game(kGameId, "Survival", "Survival - 1.21.4"),
                testing::sample_game(kOtherGameId, "Fabric", "Fabric - 1.21.4")};
  data.games[1].loader = "0.16.0";
  data.selected_game = kGameId;
  ASSERT_TRUE(testing::store_state(data_dir() / "state.json", data).ok());
  testing::TempDir outside;
  const std::string mod = (outside / "sodium.jar").string();
  testing::write_zip(mod, {{.name = "fabric.mod.json", .data = R"({"id":"sodium","name":"Sodium"})"}});

  const ProcessRun ran = run({"classifyDrop", json({{"source", mod}}).dump()});
  ASSERT_EQ(ran.status, 0) << ran.errors;
  ASSERT_EQ(ran.lines.size(), 1u);
  EXPECT_EQ(ran.lines[0], std::string(R"({"ok":{"kind":"mod","newGame":null,"source":")") + mod + R"(","suggested":")" +
                              kOtherGameId + R"(","targets":[{"compatible":true,"id":")" + kOtherGameId +
                              R"(","loader":"0.16.0","name":"Fabric","reason":null,"version":"1.21.4"},)"
                              R"({"compatible":false,"id":")" +
                              kGameId +
                              R"(","loader":null,"name":"Survival","reason":"Needs a Fabric or Quilt game.",)"
                              R"("version":"1.21.4"}],"title":"Sodium"}})");
}

}  // namespace
}  // namespace tolm::harness
