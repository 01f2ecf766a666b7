#include <array>
#include <string>
#include <system_error>
#include <vector>

#include "base/saturating.h"
#include "maintenance/maintenance.h"
#include "maintenance/tree_rules.h"
#include "storage/path_safety.h"
#include "storage/tree_walk.h"

namespace tolm::maintenance {
namespace fs = std::filesystem;
namespace {

// The archives the runtime installer downloads into its runtime folders and keeps after
// unpacking: ZIP on Windows, gzip-compressed tar on Linux.
constexpr std::array<const char*, 2> kRuntimeArchives = {"runtime.zip", "runtime.tar.gz"};

bool is_runtime_archive(const fs::path& relative) {
  if (!lies_within(relative, "runtimes")) return false;
  const std::string name = relative.filename().string();
  for (const char* archive : kRuntimeArchives) {
    if (name == archive) return true;
  }
  return false;
}

bool is_removed(const fs::path& relative) {
  return lies_within(relative, "imports") || lies_within(relative, "content") || is_runtime_archive(relative);
}

}  // namespace

Result<uint64_t> clean_cache(model::Core& core) {
  if (any_game_running(core)) return fail(kStopGamesBeforeCleaning);
  const fs::path cache = core.data_dir / "cache";
  TOLM_TRY(storage::refuse_links(core.links, cache));
  if (!metadata_readable(cache)) return uint64_t{0};
  uint64_t removed = 0;
  // Only a link stops the cleaning: a special file is removed where a file would be (its name
  // goes; nothing is opened) and stays elsewhere.
  const storage::TreeWalkOptions options{.special_files = storage::SpecialFileRule::kVisit};
  platform::FileSystem& files = *core.files;
  const storage::TreeVisitor remove_sources = [&removed, &files](const storage::TreeEntry& entry) -> Status {
    if (entry.kind == storage::TreeEntryKind::kFolder || !is_removed(entry.relative)) return ok_status();
    TOLM_ASSIGN_OR_RETURN(const uint64_t length, entry.length());
    TOLM_TRY(files.remove(entry.path));
    removed = saturating_add(removed, length);
    return ok_status();
  };
  TOLM_TRY(storage::walk_tree(cache, remove_sources, options));
  TOLM_TRY(remove_content_staging(core));
  // The import reviews point at sources that are gone now; report previews go with them.
  core.pending.with([](auto& pending) { pending.clear(); });
  return removed;
}

Status remove_content_staging(model::Core& core) {
  const fs::path staging = core.layout().content_stagings();
  TOLM_TRY(storage::refuse_links(core.links, staging));
  std::vector<fs::path> leftovers;
  std::error_code ec;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) leftovers.push_back(it->path());
  for (const fs::path& leftover : leftovers) TOLM_TRY(core.files->remove_tree(leftover));
  return ok_status();
}

std::string cache_cleaned_message(uint64_t bytes) {
  return "Cleared " + std::to_string(bytes >> 20) + " MB of cached downloads. Installed games are retained.";
}

}  // namespace tolm::maintenance
