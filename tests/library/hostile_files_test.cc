// Every reader of the program's own files against what a hostile or broken data directory holds
// in a file's place: a FIFO (opened without waiting and refused, never read forever), a file past
// the whole-file cap (refused before its bytes are held), and, for the page-facing reads, a link
// out of the data directory (read by the rule every write keeps).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "library/game_content.h"
#include "model/data_dir.h"
#include "model/data_layout.h"
#include "model/state_file.h"
#include "model/whole_file.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace tolm::library {
namespace {
namespace fs = std::filesystem;
using testing::kGameId;
using testing::write_file;

enum class Hostile { kFifo, kPastTheCap, kLinkOut };

const char* name_of(Hostile hostile) {
  switch (hostile) {
    case Hostile::kFifo:
      return "a FIFO";
    case Hostile::kPastTheCap:
      return "a file past the cap";
    case Hostile::kLinkOut:
      return "a link out of the data directory";
  }
  return "";
}

// Puts the hostile thing at `path`; the link leads to a well-formed file in `outside`.
void place(Hostile hostile, const fs::path& path, const fs::path& outside, const std::string& good_text) {
  fs::create_directories(path.parent_path());
  switch (hostile) {
    case Hostile::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
    case Hostile::kPastTheCap:
      // Sparse: one byte past the cap costs no disk.
      write_file(path, "{");
      fs::resize_file(path, model::kWholeFileCap + 1);
      break;
    case Hostile::kLinkOut:
      write_file(outside / "target", good_text);
      fs::create_symlink(outside / "target", path);
      break;
  }
}

struct Reader {
  const char* name;
  // Where the reader's file lies in a data directory (the base folder is the data directory).
  std::function<fs::path(const fs::path& data)> file;
  // A well-formed content of the file.
  std::string good_text;
  // What the reader answers, as text.
  std::function<std::string(model::Core& core)> read;
  // The expected answer for each hostile thing; nullptr: the case does not apply to this reader.
  const char* fifo;
  const char* past_the_cap;
  const char* link_out;
};

TEST(HostileFiles, EveryReaderOfOurOwnFiles) {
  const std::string report = R"({"id":"r1","created":"2025-01-01T00:00:00Z"})";
  const Reader readers[] = {
      {"state.json", [](const fs::path& data) { return data / "state.json"; }, "{}",
       [](model::Core& core) {
         const Result<model::Data> loaded = model::load_state(core.data_dir);
         return loaded.ok() ? std::string("(loaded)") : loaded.error();
       },
       "Unsupported file type.", "File exceeds size limit.", nullptr},
      {"storage-location.json", [](const fs::path& data) { return data / model::kStorageLocationFile; }, "{}",
       [](model::Core& core) {
         const Result<fs::path> resolved = model::resolve_data_dir(core.data_dir, model::FolderVariables{});
         return resolved.ok() ? std::string("(resolved)") : resolved.error();
       },
       "Unsupported file type.", "File exceeds size limit.", nullptr},
      {"reports/*.json", [](const fs::path& data) { return data / "reports/r1.json"; }, report,
       [](model::Core& core) { return std::to_string(list_reports(core).size()) + " reports"; }, "0 reports",
       "0 reports", "0 reports"},
      {"backup.json", [](const fs::path& data) { return model::DataLayout(data).backup_receipt(kGameId, "b1"); },
       report,
       [](model::Core& core) {
         const auto list = list_backups(core, kGameId);
         return list.ok() ? std::to_string(list->size()) + " backups" : list.error();
       },
       "0 backups", "0 backups", "0 backups"},
      {"tolm-crash.json", [](const fs::path& data) { return data / "games" / kGameId / "logs/tolm-crash.json"; },
       report,
       [](model::Core& core) {
         const auto finding = read_crash_finding(core, kGameId);
         return finding.ok() ? finding->dump() : finding.error();
       },
       "null", "null", "null"},
      {"tolm-latest.log", [](const fs::path& data) { return data / "games" / kGameId / "logs/tolm-latest.log"; },
       "a line outside\n",
       [](model::Core& core) {
         const auto log = read_game_log(core, kGameId);
         return log.ok() ? "\"" + *log + "\"" : log.error();
       },
       "\"\"", nullptr, "\"\""},
  };
  for (const Reader& reader : readers) {
    for (const Hostile hostile : {Hostile::kFifo, Hostile::kPastTheCap, Hostile::kLinkOut}) {
      const char* expected = hostile == Hostile::kFifo         ? reader.fifo
                             : hostile == Hostile::kPastTheCap ? reader.past_the_cap
                                                               : reader.link_out;
      if (expected == nullptr) continue;
      testing::TempDataDir data;
      testing::TempDir outside;
      auto core = testing::core_with_games(data.path(), {testing::sample_game()});
      place(hostile, reader.file(data.path()), outside.path(), reader.good_text);
      EXPECT_EQ(reader.read(*core), expected) << reader.name << ", " << name_of(hostile);
    }
  }
}

// The well-formed files themselves are read, so the cases above show the refusal, not a reader
// that reads nothing.
TEST(HostileFiles, TheSameFilesWellFormedAreRead) {
  testing::TempDataDir data;
  auto core = testing::core_with_games(data.path(), {testing::sample_game()});
  write_file(data / "reports/r1.json", R"({"id":"r1"})");
  write_file(model::DataLayout(data.path()).backup_receipt(kGameId, "b1"), R"({"id":"b1","created":"x"})");
  write_file(data / "games" / kGameId / "logs/tolm-latest.log", "started\n");
  EXPECT_EQ(list_reports(*core).size(), 1u);
  EXPECT_EQ(list_backups(*core, kGameId)->size(), 1u);
  EXPECT_EQ(*read_game_log(*core, kGameId), "started\n");
}

}  // namespace
}  // namespace tolm::library
