// The op doctor through the dispatcher: its refusals and its four rows on small receipts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "commands/dispatch_fixture.h"
#include "engine/receipt.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::commands {
namespace {
using nlohmann::json;

engine::Artifact at(std::string path, uint64_t size) {
  engine::Artifact artifact;
  artifact.path = std::move(path);
  artifact.size = size;
  return artifact;
}

class DoctorOpTest : public DispatchTest {
 protected:
  std::filesystem::path game_dir() const { return data_dir() / "games" / testing::kGameId; }

  void write_receipt(const engine::Plan& plan) {
    ASSERT_TRUE(engine::save_receipt(*core->files, core->links, game_dir(), plan).ok());
  }

  // The rows as {code: [ok, message]}.
  json rows() {
    const Result<json> reply = dispatch("doctor", {{"id", testing::kGameId}});
    EXPECT_TRUE(reply.ok()) << reply.error();
    if (!reply.ok()) return nullptr;
    json by_code = json::object();
    std::string order;
    for (const json& row : *reply) {
      by_code[row["code"].get<std::string>()] = json::array({row["ok"], row["message"]});
      order += row["code"].get<std::string>() + " ";
    }
    EXPECT_EQ(order, "files classpath java disk ");
    return by_code;
  }
};

TEST_F(DoctorOpTest, RefusesWithoutAReadableReceipt) {
  EXPECT_EQ(error_of("doctor"), "Missing id.");
  EXPECT_EQ(error_of("doctor", {{"id", testing::kGameId}}), "Install this game before checking its environment.");
  testing::write_file(game_dir() / "install.json", "{\"version\": 1}");
  EXPECT_EQ(error_of("doctor", {{"id", testing::kGameId}}),
            "TOLM-INS-RECEIPT: Installation receipt could not be read.");
}

TEST_F(DoctorOpTest, AHealthyInstallPassesButForJavaAndDisk) {
  testing::write_zip(data_dir() / "cache/libraries/a.jar", {{.name = "A.class", .data = "a"}});
  engine::Plan plan;
  plan.java = 17;
  plan.classpath = {"cache/libraries/a.jar"};
  plan.artifacts = {at("cache/libraries/a.jar", 0)};
  write_receipt(plan);
  context.free_space = [](const std::filesystem::path&) { return uint64_t{536'870'912}; };
  const json found = rows();
  EXPECT_EQ(found["files"],
            json::array({true, "1 files passed size and path checks. Hashes are checked during repair."}));
  EXPECT_EQ(found["classpath"], json::array({true, "Classpath JAR directories are readable."}));
  EXPECT_EQ(found["java"], json::array({false, "Managed Java 17 needs provisioning."}));
  EXPECT_EQ(found["disk"],
            json::array({false, "At least 512 MiB free is recommended; a full install may require more."}));
  context.free_space = [](const std::filesystem::path&) { return uint64_t{536'870'913}; };
  EXPECT_EQ(rows()["disk"][0], true);
}

TEST_F(DoctorOpTest, DamagedFilesAndClassPathsAreRowsNotFailures) {
  testing::write_file(data_dir() / "cache/libraries/text.jar", "plain text");
  engine::Plan plan;
  plan.java = 8;
  plan.classpath = {"cache/libraries/text.jar"};
  plan.artifacts = {at("cache/libraries/text.jar", 10), at("cache/libraries/gone.jar", 3),
                    at("cache/libraries/text.jar", 11)};
  write_receipt(plan);
  json found = rows();
  EXPECT_EQ(found["files"],
            json::array({false,
                         "2 files need repair: cache/libraries/gone.jar, cache/libraries/text.jar. Use Verify / "
                         "reinstall."}));
  EXPECT_EQ(found["classpath"], json::array({false, "TOLM-INS-JAR: cache/libraries/text.jar"}));
  plan.classpath.clear();
  write_receipt(plan);
  EXPECT_EQ(rows()["classpath"], json::array({false, "TOLM-INS-CLASSPATH: No game libraries found."}));
}

TEST_F(DoctorOpTest, TheFilesRowNamesFiveDamagedFilesAndCountsTheRest) {
  engine::Plan plan;
  plan.java = 17;
  for (int i = 1; i <= 5; ++i) plan.artifacts.push_back(at("cache/libraries/" + std::to_string(i) + ".jar", 1));
  write_receipt(plan);
  EXPECT_EQ(rows()["files"],
            json::array({false,
                         "5 files need repair: cache/libraries/1.jar, cache/libraries/2.jar, cache/libraries/3.jar, "
                         "cache/libraries/4.jar, cache/libraries/5.jar. Use Verify / reinstall."}));
  plan.artifacts.push_back(at("cache/libraries/6.jar", 1));
  plan.artifacts.push_back(at("cache/libraries/7.jar", 1));
  write_receipt(plan);
  EXPECT_EQ(rows()["files"],
            json::array({false,
                         "7 files need repair: cache/libraries/1.jar, cache/libraries/2.jar, cache/libraries/3.jar, "
                         "cache/libraries/4.jar, cache/libraries/5.jar and 2 more. Use Verify / reinstall."}));
}

}  // namespace
}  // namespace tolm::commands
