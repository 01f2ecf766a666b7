// Reports, crash files, logs, the loader lists against the loopback services, and the glue in
// front of the import and storage starters.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "commands/dispatch_fixture.h"
#include "commands/messages.h"
#include "maintenance/maintenance.h"
#include "model/data_dir.h"
#include "model/state_file.h"
#include "model/strict_json.h"
#include "network/fetch.h"
#include "support/fake_services.h"

namespace tolm::commands {
namespace {
constexpr const char* kOffline = "You're offline, or the service is unavailable. Retry when connected.";
constexpr const char* kInvalidMetadata = "Invalid service metadata.";
namespace fs = std::filesystem;
using nlohmann::json;
using testing::kGameId;
using testing::write_file;

constexpr const char* kReplacement = "\xEF\xBF\xBD";

class ReportOpsTest : public DispatchTest {
 protected:
  fs::path logs() const { return data_dir() / "games" / kGameId / "logs"; }

  std::string log_reply() {
    const Result<json> reply = dispatch("log", {{"id", kGameId}});
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? reply->get<std::string>() : "";
  }
};

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(ReportOpsTest, LogAnswersItsLastHundredThousandCharacters) {
  EXPECT_EQ(log_reply(), "") << "no log yet";

  // Four characters of one to four bytes each: 250,000 characters in 625,000 bytes.
  const std::string piece = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  write_file(logs() / "tolm-latest.log", repeated(piece, 62'500));
  EXPECT_EQ(log_reply(), repeated(piece, 25'000));

  // The end of the file starts inside a sequence: only whole characters of the end come back.
  write_file(logs() / "tolm-latest.log", repeated("\xF0\x9F\x98\x80", 150'000));
  EXPECT_EQ(log_reply(), repeated("\xF0\x9F\x98\x80", 100'000));

  write_file(logs() / "tolm-latest.log", repeated("\xFF", 300'000));
  EXPECT_EQ(log_reply(), repeated(kReplacement, 100'000));

  write_file(logs() / "tolm-latest.log", "ok\xFF\xFE then \xE2\x82 cut\n\xC3");
  EXPECT_EQ(log_reply(),
            std::string("ok") + kReplacement + kReplacement + " then " + kReplacement + " cut\n" + kReplacement);

  EXPECT_EQ(error_of("log", {{"id", testing::kOtherGameId}}), "Game no longer exists.");
}

TEST_F(ReportOpsTest, ReportsListsOnlyReadableJsonRecords) {
  EXPECT_EQ(dispatch("reports").value_or(nullptr), json::array()) << "no reports folder";
  write_file(data_dir() / "reports" / "r1.json", R"({"id": "r1", "type": "crash"})");
  write_file(data_dir() / "reports" / "r2.JSON", R"({"id": "r2"})");
  write_file(data_dir() / "reports" / "r3.json", R"({"id": )");
  write_file(data_dir() / "reports" / "r1.zip", "PK");
  fs::create_directories(data_dir() / "reports" / "folder.json");
  EXPECT_EQ(dispatch("reports").value_or(nullptr), (json::array({{{"id", "r1"}, {"type", "crash"}}})));
}

TEST_F(ReportOpsTest, ExportingNeedsAPreviewOfThatId) {
  EXPECT_EQ(error_of("exportReport"), "Missing id.");
  EXPECT_EQ(error_of("exportReport", {{"id", "r1"}}), "Preview the report before saving it.");
  core->pending.with([](auto& pending) { pending["r1"] = json{{"id", "r1"}}; });
  EXPECT_EQ(error_of("exportReport", {{"id", "r1"}}), "Preview the report before saving it.")
      << "an import review under the bare id counted as a preview";
}

TEST_F(ReportOpsTest, CrashFileIsReadAndDismissed) {
  EXPECT_EQ(dispatch("crashDiagnosis", {{"id", kGameId}}).value_or(false), nullptr);
  EXPECT_EQ(dispatch("dismissCrash", {{"id", kGameId}}).value_or(false), json(true));

  write_file(logs() / "tolm-crash.json", R"({"code": "TOLM-CRASH-MIXIN", "title": "A mod failed"})");
  EXPECT_EQ(dispatch("crashDiagnosis", {{"id", kGameId}}).value_or(false),
            (json{{"code", "TOLM-CRASH-MIXIN"}, {"title", "A mod failed"}}));
  EXPECT_EQ(dispatch("dismissCrash", {{"id", kGameId}}).value_or(false), json(true));
  EXPECT_FALSE(fs::exists(logs() / "tolm-crash.json"));

  write_file(logs() / "tolm-crash.json", "{damaged");
  EXPECT_EQ(dispatch("crashDiagnosis", {{"id", kGameId}}).value_or(false), nullptr);
  EXPECT_EQ(error_of("crashDiagnosis", {{"id", "x"}}), "Invalid game ID.");
  EXPECT_EQ(error_of("dismissCrash"), "Missing id.");
}

TEST_F(ReportOpsTest, LoaderListsComeFromTheMetadataServices) {
  testing::FakeServices services;
  const json fabric = json::parse(R"([{"version": "0.16.9", "stable": true}])");
  const json quilt = json::parse(R"([{"version": "0.27.1"}])");
  services.on("meta.fabricmc.net", "/v2/versions/loader", {testing::Reply::text(200, fabric.dump())});
  services.on("meta.quiltmc.org", "/v3/versions/loader", {testing::Reply::text(200, quilt.dump())});
  EXPECT_EQ(dispatch("fabricLoaders").value_or(nullptr), fabric);
  EXPECT_EQ(dispatch("quiltLoaders").value_or(nullptr), quilt);
  ASSERT_EQ(services.requests().size(), 2u);
  EXPECT_EQ(services.requests()[0].method, "GET");
  EXPECT_EQ(services.requests()[0].query, "");

  services.on("meta.fabricmc.net", "/v2/versions/loader", {testing::Reply::text(404, "")});
  services.on("meta.quiltmc.org", "/v3/versions/loader", {testing::Reply::text(200, "<html>")});
  EXPECT_EQ(error_of("fabricLoaders"), "Fabric doesn't have that (HTTP 404). It may have been removed.");
  EXPECT_EQ(error_of("quiltLoaders"), kInvalidMetadata);
}

// Arrays nested `depth` deep.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(ReportOpsTest, EveryReaderOfOutsideJsonRefusesDeepNesting) {
  testing::FakeServices services;
  const auto answer = [this](std::string_view op, const json& args) {
    const Result<json> reply = dispatch(op, args);
    return reply.ok() ? reply->dump() : reply.error();
  };
  const fs::path pointer_base = root.path() / "elsewhere";
  struct Case {
    const char* label;
    std::function<void(const std::string&)> place;
    std::function<std::string()> read;
    std::string refused;  // the reader's answer for a document it cannot read
    size_t deepest = kMaxJsonNesting;
  };
  const Case cases[] = {
      {"reports/*.json", [&](const std::string& text) { write_file(data_dir() / "reports" / "r.json", text); },
       [&] { return answer("reports", json::object()); }, "[]"},
      {"backup.json",
       [&](const std::string& text) { write_file(data_dir() / "backups" / kGameId / "b1" / "backup.json", text); },
       [&] {
         return answer("backups", {{"id", kGameId}});
       },
       "[]"},
      {"tolm-crash.json", [&](const std::string& text) { write_file(logs() / "tolm-crash.json", text); },
       [&] {
         return answer("crashDiagnosis", {{"id", kGameId}});
       },
       "null"},
      {"the Fabric loader list",
       [&](const std::string& text) {
         services.on("meta.fabricmc.net", "/v2/versions/loader", {testing::Reply::text(200, text)});
       },
       [&] { return answer("fabricLoaders", json::object()); }, kInvalidMetadata},
      {"storage-location.json",
       [&](const std::string& text) { write_file(model::storage_location_file(pointer_base), text); },
       [&] {
         const Result<fs::path> dir = model::resolve_data_dir(pointer_base, model::FolderVariables{});
         return dir.ok() ? dir->string() : dir.error();
       },
       "Invalid storage location file"},
      {"state.json", [&](const std::string& text) { write_file(data_dir() / "state.json", text); },
       [&] {
         const Result<model::Data> data = model::load_state(data_dir());
         return data.ok() ? "(read)" : data.error();
       },
       "recursion limit exceeded at line 1 column 129", model::kMaxJsonDepth},
  };
  for (const Case& c : cases) {
    c.place(nested(100'000));
    EXPECT_EQ(c.read(), c.refused) << c.label;
    c.place(nested(c.deepest));
    EXPECT_NE(c.read(), c.refused) << c.label << ": the deepest document a reader takes";
  }
}

TEST_F(ReportOpsTest, LoaderListsOfflineAnswerTheFetchText) {
  // No loopback services: every connection is refused.
  EXPECT_EQ(error_of("fabricLoaders"), kOffline);
  EXPECT_EQ(error_of("quiltLoaders"), kOffline);
}

TEST_F(ReportOpsTest, ServerPingNeedsAnAddressList) {
  for (const json& args : {json::object(), json{{"addresses", "mc.example.org"}}, json{{"addresses", nullptr}}}) {
    EXPECT_EQ(error_of("serverPing", args), "Missing addresses") << args.dump();
  }
}

TEST_F(ReportOpsTest, ApplyImportNeedsAReviewWithItsGame) {
  EXPECT_EQ(error_of("applyImport"), "Missing token.");
  EXPECT_EQ(error_of("applyImport", {{"token", "never-reviewed"}}), "Review expired");
  core->pending.with([](auto& pending) {
    pending["no-game"] = json{{"token", "no-game"}, {"gameId", 5}};
    pending["review"] = json{{"token", "review"}, {"gameId", kGameId}};
  });
  EXPECT_EQ(error_of("applyImport", {{"token", "no-game"}}), "Review expired");

  const Result<json> started = dispatch("applyImport", {{"token", "review"}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(*started, (json{{"started", true}}));
  EXPECT_EQ(core->operation.copy()->game_id, kGameId);
  // The job (run inline here) took the review, and refused it: it names no source.
  EXPECT_TRUE(core->pending.with([](const auto& pending) { return pending.count("review") == 0; }));
  EXPECT_EQ(core->operation.copy()->error, std::optional<std::string>("The selected source no longer exists."));
}

TEST_F(ReportOpsTest, MigrateStorageHandsTheDestinationToItsJob) {
  EXPECT_EQ(error_of("migrateStorage"), "Missing destination.");
  const Result<json> started = dispatch("migrateStorage", {{"destination", "relative/folder"}});
  ASSERT_TRUE(started.ok()) << started.error();
  // The job ran inline and refused the destination it was given.
  EXPECT_EQ(core->operation.copy()->message, "Choose an absolute destination folder.");

  make_core({}, /*with_shell=*/false);
  EXPECT_EQ(error_of("migrateStorage", {{"destination", "/elsewhere"}}), "Desktop required");
  EXPECT_FALSE(core->operation.copy().has_value());
}

}  // namespace
}  // namespace tolm::commands
