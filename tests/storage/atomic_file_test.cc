#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>

#include "storage/storage.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
constexpr const char* kAtomicLinksRefused = "Links and junctions are not permitted here.";
namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::read_file;
using testing::TempDataDir;
using testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TemporaryPath, ReplacesTheExtensionWithUuidAndTmp) {
  const std::string id = "01234567-89ab-4cde-8f01-23456789abcd";
  EXPECT_EQ(temporary_path_for("/d/state.json", id), fs::path("/d/state." + id + ".tmp"));
  EXPECT_EQ(temporary_path_for("/d/notes", id), fs::path("/d/notes." + id + ".tmp"));
  EXPECT_EQ(temporary_path_for("/d/.hidden", id), fs::path("/d/.hidden." + id + ".tmp"));
  EXPECT_EQ(temporary_path_for("/d/a.b.c", id), fs::path("/d/a.b." + id + ".tmp"));
}

TEST(WriteFileAtomic, CreatesTheFolderChainAndLeavesOnlyTheTarget) {
  TempDataDir data;
  FaultFileSystem files;
  const fs::path target = data / "a/b/c/state.json";
  ASSERT_TRUE(write_file_atomic(files, data.links(), target, "first").ok());
  ASSERT_TRUE(write_file_atomic(files, data.links(), target, "second").ok());
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"state.json"});
}

// A state.json the user made private stays private after a save; a new file gets the default.
TEST(WriteFileAtomic, KeepsTheReplacedFilesMode) {
  TempDataDir data;
  FaultFileSystem files;
  const fs::path target = data / "state.json";
  ASSERT_TRUE(write_file_atomic(files, data.links(), target, "first").ok());
  const fs::perms fresh = fs::status(target).permissions();
  EXPECT_EQ(fresh & fs::perms::owner_write, fs::perms::owner_write);
  fs::permissions(target, fs::perms(0600), fs::perm_options::replace);
  ASSERT_TRUE(write_file_atomic(files, data.links(), target, "second").ok());
  EXPECT_EQ(read_file(target), "second");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  fs::permissions(target, fs::perms(0640), fs::perm_options::replace);
  ASSERT_TRUE(write_file_atomic(files, data.links(), target, "third").ok());
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

TEST(WriteFileAtomic, FailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
  TempDataDir data;
  FaultFileSystem files;
  // A folder in the target's place cannot be replaced by a file: the rename fails.
  const fs::path target = data / "state.json";
  write_file(target / "keep.txt", "old");
  const Status status = write_file_atomic(files, data.links(), target, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(target / "keep.txt"), "old");
  EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomic, RefusesLinksBeforeCreatingAnything) {
  TempDataDir data;
  FaultFileSystem files;
  testing::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), data / "games");
  EXPECT_EQ(write_file_atomic(files, data.links(), data / "games/new/sub/file.json", "x").error(), kAtomicLinksRefused);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  write_file(elsewhere / "real.json", "old");
  fs::create_symlink(elsewhere / "real.json", data / "link.json");
  EXPECT_EQ(write_file_atomic(files, data.links(), data / "link.json", "new").error(), kAtomicLinksRefused);
  EXPECT_EQ(read_file(elsewhere / "real.json"), "old");
}

TEST(WriteFileAtomic, TargetWithoutParent) {
  FaultFileSystem files;
  EXPECT_EQ(write_file_atomic(files, LinkGuard("/"), "state.json", "x").error(), "No parent directory");
}

// The folder's flush is what makes the rename survive a power cut: when it fails, the write fails
// with the system's text, so that nothing built on the new content (a record vouching for files)
// counts on it.
TEST(WriteFileAtomic, AFailedFlushOfTheFolderFailsTheWrite) {
  TempDataDir data;
  FaultFileSystem files;
  const fs::path target = data / "receipt.json";
  // create_folders, write_file, rename, sync_folder: the fourth call.
  files.fail_call(4, EIO);
  EXPECT_EQ(write_file_atomic(files, data.links(), target, "new").error(), "Input/output error (os error 5)");
  EXPECT_EQ(files.calls().back().name, "sync_folder");
  EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"receipt.json"});
}

// A full disk or a rename another program blocks fails the write with the system's text; the
// target keeps its old content either way.
TEST(WriteFileAtomic, AFullDiskOrABlockedRenameKeepsTheOldContent) {
  TempDataDir data;
  const fs::path target = data / "state.json";
  write_file(target, "old");

  FaultFileSystem full;
  full.no_space_after(2);
  EXPECT_EQ(write_file_atomic(full, data.links(), target, "new content").error(),
            "No space left on device (os error 28)");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(full.renames_onto(target), 0u);
  EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"state.json"}) << "the part written is gone";

  FaultFileSystem blocked;
  blocked.fail_next_rename(EBUSY);
  EXPECT_EQ(write_file_atomic(blocked, data.links(), target, "new").error(), "Device or resource busy (os error 16)");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"state.json"});
  ASSERT_TRUE(write_file_atomic(blocked, data.links(), target, "new").ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(blocked.renames_onto(target), 2u);
}

// Only the temporaries of the target's own atomic writes go: named as the target's with a UUID,
// regular files, beside it.
TEST(RemoveStaleTemporaries, RemovesOnlyTheTargetsOwnTemporaries) {
  TempDataDir data;
  FaultFileSystem files;
  const fs::path target = data / "tolm-content.json";
  const std::string id = "01234567-89ab-4cde-8f01-23456789abcd";
  write_file(target, "{}");
  write_file(data / ("tolm-content." + id + ".tmp"), "stale");
  write_file(data / "tolm-content.notes.tmp", "mine");
  write_file(data / ("state." + id + ".tmp"), "another target's");
  write_file(data / ("tolm-content." + id + ".tmp.bak"), "mine");
  fs::create_directory(data / ("tolm-content.11111111-2222-4333-8444-555555555555.tmp"));
  remove_stale_temporaries(files, target);
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"state." + id + ".tmp", "tolm-content." + id + ".tmp.bak",
                                                             "tolm-content.11111111-2222-4333-8444-555555555555.tmp",
                                                             "tolm-content.json", "tolm-content.notes.tmp"}));
}

TEST(WriterTemporaryName, OnlyTheWritersOwnPattern) {
  const std::string id = "01234567-89ab-4cde-8f01-23456789abcd";
  const struct Case {
    std::string name;
    bool temporary;
  } cases[] = {
      {"servers." + id + ".tmp", true},
      {"state." + id + ".tmp", true},
      {"a." + id + ".tmp", true},
      {"tolm-content.json." + id + ".tmp", true},
      {"." + id + ".tmp", false},  // no stem
      {id + ".tmp", false},
      {"servers." + id + ".tmp.bak", false},
      {"servers." + id + ".TMP", false},
      {"servers-" + id + ".tmp", false},
      {"servers.01234567-89ab-4cde-8f01-23456789abcz.tmp", false},
      {"servers.0123456789ab4cde8f0123456789abcd.tmp", false},
      {"servers.notes.tmp", false},
      {"servers.tmp", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_writer_temporary_name(c.name), c.temporary) << c.name;
  // What the writer itself names is one.
  EXPECT_TRUE(is_writer_temporary_name(temporary_path_for("/d/servers.json", id).filename().string()));
}

// In a folder, every regular file named as any target's temporary goes, and nothing else: not
// the files themselves, other names, a folder or a link of that name, nor what the link names.
TEST(RemoveWriterTemporaries, RemovesEveryWritersTemporaryAndNothingElse) {
  TempDataDir data;
  testing::TempDir outside;
  FaultFileSystem files;
  const std::string id = "01234567-89ab-4cde-8f01-23456789abcd";
  const std::string other = "11111111-2222-4333-8444-555555555555";
  write_file(data / "servers.dat", "servers");
  write_file(data / ("servers." + id + ".tmp"), "stale");
  write_file(data / ("options." + other + ".tmp"), "stale");
  write_file(data / "options.notes.tmp", "mine");
  fs::create_directory(data / ("saves." + id + ".tmp"));
  write_file(outside / "kept.txt", "not the writer's");
  fs::create_symlink(outside / "kept.txt", data / ("link." + id + ".tmp"));
  write_file(data / ("sub/deep." + id + ".tmp"), "in a folder below");

  remove_writer_temporaries(files, data.path());
  EXPECT_EQ(names_in(data.path()), (std::vector<std::string>{"link." + id + ".tmp", "options.notes.tmp",
                                                             "saves." + id + ".tmp", "servers.dat", "sub"}));
  EXPECT_EQ(read_file(outside / "kept.txt"), "not the writer's");
  EXPECT_TRUE(fs::exists(data / ("sub/deep." + id + ".tmp")));
  // A folder that cannot be listed is passed over.
  remove_writer_temporaries(files, data / "missing");
}

// A cache refreshed with the answer it already holds is left as it is: no write, no flush. Any
// other text, and a file that cannot be compared, is written as save_json_pretty writes it; a
// link at the target is refused, never read through.
TEST(RefreshJsonPretty, WritesOnlyWhatDiffersFromTheStoredText) {
  const nlohmann::json value = {{"id", "1.20.1"}, {"size", 7}};
  const std::string text = *pretty_json_text(value);
  struct Case {
    const char* label;
    std::optional<std::string> stored;  // none: no file
    size_t renames;
  };
  for (const Case& c : {Case{"the same text", text, 0}, Case{"no file", std::nullopt, 1}, Case{"other text", "{}", 1},
                        Case{"the text and one byte more", text + "\n", 1},
                        Case{"the text cut short", text.substr(0, text.size() - 1), 1}}) {
    TempDataDir data;
    FaultFileSystem files;
    const fs::path target = data / "cache/manifest.json";
    if (c.stored) write_file(target, *c.stored);
    ASSERT_TRUE(refresh_json_pretty(files, data.links(), target, value).ok()) << c.label;
    EXPECT_EQ(files.renames_onto(target), c.renames) << c.label;
    EXPECT_EQ(files.count("sync_folder", target.parent_path()), c.renames) << c.label;
    EXPECT_EQ(read_file(target), text) << c.label;
  }

  TempDataDir data;
  FaultFileSystem files;
  write_file(data / "elsewhere.json", text);
  fs::create_symlink(data / "elsewhere.json", data / "manifest.json");
  EXPECT_EQ(refresh_json_pretty(files, data.links(), data / "manifest.json", value).error(), kLinksRefused);
  EXPECT_TRUE(files.calls().empty());
}

TEST(PrettyJson, OneMemberPerLineSortedKeysNoFinalNewline) {
  nlohmann::json value = {{"zeta", nlohmann::json::array({1, "two", nullptr})},
                          {"alpha", {{"empty", nlohmann::json::object()}, {"none", nlohmann::json::array()}}},
                          {"text", "Grüße \"q\" a/b\n\t\x01"}};
  const std::string expected =
      "{\n"
      "  \"alpha\": {\n"
      "    \"empty\": {},\n"
      "    \"none\": []\n"
      "  },\n"
      "  \"text\": \"Grüße \\\"q\\\" a/b\\n\\t\\u0001\",\n"
      "  \"zeta\": [\n"
      "    1,\n"
      "    \"two\",\n"
      "    null\n"
      "  ]\n"
      "}";
  EXPECT_EQ(*pretty_json_text(value), expected);
}

TEST(PrettyJson, TypedRecordsKeepTheirDeclaredOrder) {
  nlohmann::ordered_json record;
  record["schema"] = 1;
  record["games"] = nlohmann::ordered_json::array();
  record["accounts"] = nlohmann::ordered_json::array();
  EXPECT_EQ(*pretty_json_text(record), "{\n  \"schema\": 1,\n  \"games\": [],\n  \"accounts\": []\n}");
}

TEST(SaveJsonPretty, TextWithoutJsonFormFailsWithTheWritersTextAndWritesNothing) {
  TempDataDir data;
  FaultFileSystem files;
  const Status status = save_json_pretty(files, data.links(), data / "x.json", nlohmann::json{{"name", "\xFF"}});
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("invalid UTF-8 byte"), std::string::npos) << status.error();
  EXPECT_TRUE(fs::is_empty(data.path()));
  ASSERT_TRUE(save_json_pretty(files, data.links(), data / "x.json", nlohmann::json{{"a", 1}}).ok());
  EXPECT_EQ(read_file(data / "x.json"), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace tolm::storage
