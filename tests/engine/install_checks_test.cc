// The receipt file check, the class-path check and the repair planning on small data folders.
#include "engine/install_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace tolm::engine {
namespace {
namespace fs = std::filesystem;

// Each test lays out a temporary data folder, hands relative paths or artifact lists to one of
// three checks, and compares the answer as text. The fixture owns the folder and passes its link
// guard and root along, so most tests supply no more than paths and sizes. Files and links have to
// be in place before the call, since the answer depends on the disk at that moment. Repair plans
// come back as indices into the list passed in, so an artifact's position matters as much as its
// path.
Artifact at(std::string path, uint64_t size) {
  Artifact artifact;
  artifact.path = std::move(path);
  artifact.size = size;
  return artifact;
}

// Folds success and failure into one string, so a table row can hold either and a wrong error text
// fails like a wrong verdict.
std::string outcome(const Status& status) { return status.ok() ? "(ok)" : status.error(); }

class InstallChecksTest : public ::testing::Test {
 protected:
  Status check(const std::string& path, uint64_t size) {
    return check_receipt_file(data.links(), data.path(), path, size);
  }

  Result<std::vector<size_t>> repair(const std::vector<Artifact>& artifacts) {
    return plan_cache_repair(data.links(), data.path(), artifacts);
  }

  testing::TempDataDir data;
};

// Size 0 stands for an unknown size: the five bytes of `cache/a.jar` pass against 0 but fail
// against 6. An unknown size still demands content, so the empty file is incomplete even with 0
// expected, and so is a folder in the file's place.
TEST_F(InstallChecksTest, TheReceiptFileCheck) {
  testing::write_file(data / "cache/a.jar", "12345");
  testing::write_file(data / "cache/empty.jar", "");
  fs::create_directories(data / "cache/folder.jar");
  fs::create_directories(data / "outside");
  testing::write_file(data / "outside/real.jar", "12345");
  // The linked target holds five bytes, the size its cases ask for. A check that followed the
  // links would answer "(ok)", so only the link can cause the refusal.
  fs::create_directory_symlink(data / "outside", data / "cache/linked");
  fs::create_symlink(data / "outside/real.jar", data / "cache/link.jar");
  struct Case {
    std::string path;
    uint64_t size;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"cache/a.jar", 5, "(ok)"},
      {"cache/a.jar", 0, "(ok)"},
      {"cache/a.jar", 6, "TOLM-INS-INCOMPLETE: cache/a.jar"},
      {"cache/empty.jar", 0, "TOLM-INS-INCOMPLETE: cache/empty.jar"},
      {"cache/folder.jar", 0, "TOLM-INS-INCOMPLETE: cache/folder.jar"},
      {"cache/gone.jar", 5, "TOLM-INS-MISSING: cache/gone.jar"},
      {"cache//a.jar", 5, "(ok)"},
      {"cache/link.jar", 5, "Links and junctions are not permitted here."},
      {"cache/linked/real.jar", 5, "Links and junctions are not permitted here."},
      {"cache/../a.jar", 5, "Unsafe archive path."},
      {"/etc/passwd", 0, "Unsafe file path."},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(check(c.path, c.size)), c.expected) << c.path;
}

// Entries are judged in class-path order and the first failure is the answer, so the row with a
// missing jar before a text file names the missing one. The link leads to a valid archive, which
// leaves the link as the sole reason to refuse it.
TEST_F(InstallChecksTest, TheClassPathCheck) {
  testing::write_zip(data / "cache/good.jar", {{.name = "A.class", .data = "a"}});
  testing::write_file(data / "cache/text.jar", "not a zip archive");
  fs::create_directories(data / "outside");
  testing::write_zip(data / "outside/real.jar", {{.name = "A.class", .data = "a"}});
  fs::create_symlink(data / "outside/real.jar", data / "cache/link.jar");
  struct Case {
    std::vector<std::string> classpath;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{}, "TOLM-INS-CLASSPATH: No game libraries found."},
      {{"cache/good.jar"}, "(ok)"},
      {{"cache/good.jar", "cache/text.jar"}, "TOLM-INS-JAR: cache/text.jar"},
      {{"cache/missing.jar", "cache/text.jar"}, "TOLM-INS-CLASSPATH: cache/missing.jar"},
      {{"cache/link.jar"}, "Links and junctions are not permitted here."},
      {{"cache/../good.jar"}, "Unsafe archive path."},
  };
  for (const Case& c : cases) {
    Plan plan;
    plan.classpath = c.classpath;
    EXPECT_EQ(outcome(check_classpath_libraries(data.links(), data.path(), plan)), c.expected)
        << ::testing::PrintToString(c.classpath);
  }
}

// `damaged` artifacts of `size` whose files are missing, after one intact one.
std::vector<Artifact> damaged_artifacts(const testing::TempDataDir& data, size_t damaged, uint64_t size) {
  testing::write_file(data / "cache/intact.jar", "intact");
  std::vector<Artifact> artifacts{at("cache/intact.jar", 6)};
  // These files are left unwritten; being absent is their damage. A repair would fetch `damaged`
  // times `size` bytes, so large totals need no large files on disk.
  for (size_t i = 0; i < damaged; ++i) {
    artifacts.push_back(at("cache/damaged/" + std::to_string(i), size));
  }
  return artifacts;
}

// Both limits are inclusive: 32 damaged files and 256 MiB to fetch. The rows for the count use 1
// MiB a file, 32 or 33 MiB in total, so the byte limit stays far away and the count alone decides.
TEST_F(InstallChecksTest, RepairPlanningLimits) {
  constexpr const char* kLarger =
      "TOLM-INS-REPAIR: This installation needs a larger repair. Use Verify / reinstall to review it.";
  struct Case {
    const char* name;
    std::vector<Artifact> artifacts;
    std::string expected;  // "(ok)" or the failure
  };
  // Twice 134,217,728 is 268,435,456 bytes, exactly 256 MiB. One byte more on the last file tips
  // the same two files over the limit.
  std::vector<Artifact> exact = damaged_artifacts(data, 2, 134'217'728);
  std::vector<Artifact> one_more = exact;
  one_more.back().size += 1;
  std::vector<Artifact> outside = damaged_artifacts(data, 0, 0);
  // The file is written below with the six bytes claimed here, so it needs no repair. It is
  // refused all the same: the restriction to `cache` applies to intact files too.
  outside.push_back(at("games/x/intact.jar", 6));
  testing::write_file(data / "games/x/intact.jar", "intact");
  // The bytes to fetch are unknown with size 0, so one missing file already calls for the larger
  // repair instead of counting as nothing.
  std::vector<Artifact> unknown_size = damaged_artifacts(data, 1, 0);
  const std::vector<Case> cases{
      {"32 files", damaged_artifacts(data, 32, 1'048'576), "(ok)"},
      {"33 files", damaged_artifacts(data, 33, 1'048'576), kLarger},
      {"exactly 256 MiB", exact, "(ok)"},
      {"one byte more", one_more, kLarger},
      {"a damaged file of unknown size", unknown_size, kLarger},
      {"an intact file outside cache", outside, "TOLM-INS-REPAIR: Automatic repair is limited to cached game files."},
      {"an unsafe path", {at("cache/../x", 1)}, "Unsafe archive path."},
  };
  for (const Case& c : cases) {
    const Result<std::vector<size_t>> planned = repair(c.artifacts);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), c.expected) << c.name;
  }
  const Result<std::vector<size_t>> list = repair(damaged_artifacts(data, 32, 1'048'576));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 32u);
  EXPECT_EQ(list->front(), 1u) << "indices in receipt order, the intact file passed over";
  EXPECT_EQ(list->back(), 32u);
  EXPECT_TRUE(repair(damaged_artifacts(data, 0, 0)).value().empty());
}

// The files of a long receipt are looked at in slices at once: the answer is still the one of a
// walk in receipt order, the first failure winning whichever slice meets it first.
TEST_F(InstallChecksTest, RepairPlanningAnswersInReceiptOrderAcrossSlices) {
  constexpr const char* kLarger =
      "TOLM-INS-REPAIR: This installation needs a larger repair. Use Verify / reinstall to review it.";
  constexpr const char* kOutside = "TOLM-INS-REPAIR: Automatic repair is limited to cached game files.";
  constexpr const char* kLinks = "Links and junctions are not permitted here.";
  testing::write_file(data / "outside/x.jar", "x");
  fs::create_directories(data / "cache");
  fs::create_directory_symlink(data / "outside", data / "cache/linked");
  std::vector<Artifact> intact;
  // All 96 files match their claimed size of one byte, so a failure or an index in an answer comes
  // from the artifacts swapped in later.
  for (int n = 0; n < 96; ++n) {
    intact.push_back(at("cache/files/" + std::to_string(n % 7) + "/" + std::to_string(n) + ".jar", 1));
    testing::write_file(data / intact.back().path, "x");
  }
  // `intact` with the artifacts of `changed` put at their places.
  const auto with = [&](const std::vector<std::pair<size_t, Artifact>>& changed) {
    // Works on a copy, so rows don't affect one another. Places come from the index, not from the
    // order of `changed`, so an early artifact may be listed last.
    std::vector<Artifact> artifacts = intact;
    for (const auto& [index, artifact] : changed) artifacts[index] = artifact;
    return artifacts;
  };
  std::vector<std::pair<size_t, Artifact>> many_missing;
  // Fills the even places 0 to 64. The 33rd missing file, the one that breaks the limit of 32,
  // sits at 64, ahead of the outside path put at 90.
  for (size_t n = 0; n < 33; ++n) many_missing.emplace_back(n * 2, at("cache/gone/" + std::to_string(n) + ".jar", 1));
  std::vector<std::pair<size_t, Artifact>> then_outside = many_missing;
  then_outside.emplace_back(90, at("games/x.jar", 1));
  std::vector<std::pair<size_t, Artifact>> outside_first = many_missing;
  // Place 3 is odd, so no missing file is replaced. Only two, at 0 and 2, come before it, and the
  // outside path is therefore met before the count limit breaks.
  outside_first.emplace_back(3, at("games/x.jar", 1));
  struct Case {
    const char* name;
    std::vector<Artifact> artifacts;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"an outside path before a link", with({{5, at("games/x.jar", 1)}, {80, at("cache/linked/x.jar", 1)}}), kOutside},
      {"a link before an outside path", with({{5, at("cache/linked/x.jar", 1)}, {80, at("games/x.jar", 1)}}), kLinks},
      {"an unsafe path last", with({{95, at("cache/../x", 1)}}), "Unsafe archive path."},
      {"33 damaged files before an outside path", with(then_outside), kLarger},
      {"an outside path before the 33rd damaged file", with(outside_first), kOutside},
  };
  for (const Case& c : cases) {
    const Result<std::vector<size_t>> planned = repair(c.artifacts);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), c.expected) << c.name;
  }
  const Result<std::vector<size_t>> damaged =
      repair(with({{94, at("cache/gone/a.jar", 1)}, {1, at("cache/gone/b.jar", 1)}, {47, at("cache/gone/c.jar", 1)}}));
  EXPECT_EQ(damaged.ok() ? *damaged : std::vector<size_t>{}, (std::vector<size_t>{1, 47, 94}));
}

// The repair walk checks each folder once: a link is still refused wherever it sits, also beside
// or below files of folders already found free of links.
TEST_F(InstallChecksTest, RepairPlanningRefusesLinks) {
  testing::write_file(data / "cache/a/one.jar", "1");
  testing::write_file(data / "cache/a/b/two.jar", "2");
  testing::write_file(data / "outside/real.jar", "1");
  fs::create_symlink(data / "outside/real.jar", data / "cache/a/link.jar");
  fs::create_directory_symlink(data / "outside", data / "cache/a/linked");
  const std::vector<Artifact> intact{at("cache/a/one.jar", 1), at("cache/a/b/two.jar", 1)};
  // The artifact under test goes last, after intact files have led the walk through `cache/a` and
  // `cache/a/b`. The missing file is there because a link above it must be refused, not passed
  // over by counting the file as damaged.
  const struct Case {
    const char* name;
    Artifact last;
  } cases[] = {
      {"a linked file in a checked folder", at("cache/a/link.jar", 1)},
      {"a file in a linked folder below a checked one", at("cache/a/linked/real.jar", 1)},
      {"a missing file in a linked folder", at("cache/a/linked/gone.jar", 1)},
  };
  for (const Case& c : cases) {
    std::vector<Artifact> artifacts = intact;
    artifacts.push_back(c.last);
    const Result<std::vector<size_t>> planned = repair(artifacts);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), "Links and junctions are not permitted here.") << c.name;
  }
  // Both links still lie in `cache/a`, yet the plan succeeds: links that no artifact's path goes
  // through do not matter.
  EXPECT_TRUE(repair(intact).value().empty());
}

// The repair walk looks at each folder once: a link at any depth still stops it, whichever file
// comes first, and a folder it has cleared does not clear a linked neighbour.
TEST_F(InstallChecksTest, RepairPlanningRefusesALinkAtAnyDepth) {
  constexpr const char* kLinks = "Links and junctions are not permitted here.";
  fs::create_directories(data / "outside/deep/er");
  testing::write_file(data / "outside/deep/er/x.jar", "x");
  testing::write_file(data / "cache/real/deep/er/x.jar", "x");
  // Seen from `cache/linked/deep/er/x.jar` this link is three folders up, while `deep` and `er`
  // are real folders. Looking at the nearest folder alone would miss it.
  fs::create_directory_symlink(data / "outside", data / "cache/linked");
  fs::create_directory_symlink(data / "outside/deep", data / "cache/real/linked");
  fs::create_symlink(data / "outside/deep/er/x.jar", data / "cache/real/deep/er/link.jar");
  struct Case {
    const char* name;
    std::vector<Artifact> artifacts;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"no link", {at("cache/real/deep/er/x.jar", 1)}, "(ok)"},
      {"the file", {at("cache/real/deep/er/x.jar", 1), at("cache/real/deep/er/link.jar", 1)}, kLinks},
      {"three folders up", {at("cache/linked/deep/er/x.jar", 1)}, kLinks},
      {"a neighbour of a cleared folder",
       {at("cache/real/deep/er/x.jar", 1), at("cache/real/linked/er/x.jar", 1)},
       kLinks},
      {"a missing folder", {at("cache/real/deep/er/x.jar", 1), at("cache/gone/x.jar", 1)}, "(ok)"},
  };
  for (const Case& c : cases) {
    const Result<std::vector<size_t>> planned = repair(c.artifacts);
    EXPECT_EQ(planned.ok() ? "(ok)" : planned.error(), c.expected) << c.name;
  }
  fs::create_directory_symlink(data / "outside", data / "linked-root");
  // This guard is made for the linked path and replaces the fixture's. The artifact's own path
  // contains no link, so the refusal must come from the root.
  const storage::LinkGuard through_link(data / "linked-root");
  const Result<std::vector<size_t>> root =
      plan_cache_repair(through_link, data / "linked-root", {at("cache/x.jar", 1)});
  EXPECT_EQ(root.ok() ? "(ok)" : root.error(), kLinks) << "the data directory itself";
}

}  // namespace
}  // namespace tolm::engine
