#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "storage/storage.h"
#include "support/temp_dir.h"

namespace tolm::storage {
namespace {
namespace fs = std::filesystem;
using testing::TempDataDir;
using testing::TempDir;
using testing::write_file;

// An instance folder here holds "instance.txt" with three lines: source, name, path.
void make_instance(const fs::path& folder, const std::string& source, const std::string& name,
                   const std::string& path) {
  write_file(folder / "instance.txt", source + "\n" + name + "\n" + path);
}

std::optional<DiscoveredInstance> read_fixture(const fs::path& folder) {
  const auto text = read_text_capped(LinkGuard(folder), folder / "instance.txt");
  if (!text) return std::nullopt;
  DiscoveredInstance instance;
  const size_t a = text->find('\n');
  const size_t b = text->find('\n', a + 1);
  instance.source = text->substr(0, a);
  instance.name = text->substr(a + 1, b - a - 1);
  instance.path = text->substr(b + 1);
  return instance;
}

TEST(UniqueSortedPaths, FirstRecordPerFolderWinsThenSortedBySourceAndName) {
  TempDataDir data;
  TempDir one, two, folders;
  fs::create_directories(folders / "Shared");
  fs::create_directories(folders / "alpha");
  fs::create_directories(folders / "Alpha");
  // The second root names the shared folder through a path of its own ("x/../Shared").
  fs::create_directories(folders / "x");
  make_instance(one / "a", "Prism Launcher", "beta", (folders / "Shared").string());
  make_instance(one / "b", "MultiMC", "Zed", "/mmc/zed");
  make_instance(one / "c", "Prism Launcher", "Alpha", (folders / "Alpha").string());
  make_instance(two / "a", "CurseForge", "from second root", (folders / "x/../Shared").string());
  make_instance(two / "b", "CurseForge", "pack", "/cf/pack");
  make_instance(two / "c", "MultiMC", "alpha", (folders / "alpha").string());
  make_instance(two / "d", "MultiMC", "zed again", "/mmc/zed");
  make_instance(two / "e", "MultiMC", "Zed elsewhere", "/MMC/zed");
  fs::create_directory(two / "not-an-instance");

  const auto found = unique_sorted_paths(data.links(), {one.path(), data / "missing", two.path()}, read_fixture);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : found) got.emplace_back(i.source, i.name);
  // "alpha" and "Alpha" are two folders; paths that lead nowhere count by their exact text.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CurseForge", "pack"},       {"MultiMC", "alpha"},        {"MultiMC", "Zed"},
      {"MultiMC", "Zed elsewhere"}, {"Prism Launcher", "Alpha"}, {"Prism Launcher", "beta"}};
  EXPECT_EQ(got, expected);
}

TEST(UniqueSortedPaths, ExaminesAtMostFiveHundredEntriesOfEachRootAndSkipsLinkedRoots) {
  TempDataDir data;
  TempDir root;
  for (int i = 0; i < 520; ++i) fs::create_directory(root / ("e" + std::to_string(i)));
  std::atomic<int> calls = 0;
  const auto counting = [&](const fs::path&) -> std::optional<DiscoveredInstance> {
    ++calls;
    return std::nullopt;
  };
  EXPECT_TRUE(unique_sorted_paths(data.links(), {root.path()}, counting).empty());
  EXPECT_EQ(calls.load(), 500);

  calls = 0;
  fs::create_directory_symlink(root.path(), data / "linked-root");
  EXPECT_TRUE(unique_sorted_paths(data.links(), {data / "linked-root"}, counting).empty());
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace tolm::storage
