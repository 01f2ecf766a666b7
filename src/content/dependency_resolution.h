// The resolvers behind a content plan (content_plan.h): one call per project, Modrinth's and
// CurseForge's side by side, sharing one PlanContext; each provider's reader turns its replies
// into the planned file and the dependencies to follow. A resolver fetches the project, passes
// over it when it is in the game already or was met before in this plan, picks the version or
// file that fits the game, appends it, and follows the required dependencies one level deeper.
// A failure of a dependency becomes a note of the project that required it; only the chosen
// project's own failure ends the plan. Blocks on the network; one thread per context.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/content_services.h"
#include "content/curseforge_reader.h"
#include "content/modrinth_reader.h"
#include "content/planned_file.h"
#include "model/records.h"

namespace tolm::content {

// Modrinth's project identifier of the Iris shader loader, which shader packs need.
inline constexpr const char* kIrisProjectId = "YL57xq9U";

// Dependencies are followed below projects up to this depth, so the deepest planned file has
// depth kMaxFollowDepth + 1 and its own dependencies are never fetched.
inline constexpr int kMaxFollowDepth = 5;

inline constexpr const char* kShadersNeedLoader = "Shaders need a Fabric or Quilt game with Iris.";
inline constexpr const char* kModsNeedLoader = "Mods need a Fabric or Quilt game. Create one, or pick it above.";

// No plan holds more files than this: every planned project costs two requests, and a project
// that declares hundreds of required dependencies would otherwise keep the install planning for
// minutes before it could be stopped.
inline constexpr size_t kMaxPlannedFiles = 256;
inline constexpr const char* kPlanTooLarge =
    "This install needs more than 256 files. Install its dependencies separately.";

// The working state of one plan.
struct PlanContext {
  const Content& content;
  model::Game game;
  std::filesystem::path folder;
  nlohmann::json manifest;  // read once at the start; files planned meanwhile don't count
  // Read before each provider request; none: the plan cannot be cancelled.
  const std::atomic<bool>* cancel = nullptr;
  std::vector<PlannedFile> files{};
  std::vector<std::string> notes{};
  // Set by a failure that ends the whole plan (a cancel, too many files): it passes up through
  // every level instead of becoming a dependency's note.
  std::optional<Failure> stopped{};
  // "<provider>:<identifier>" of every project met: as it was asked, and for Modrinth also by
  // the project's own id, so that a project asked by slug and required back by id (or the other
  // way round) is planned once.
  std::set<std::string> visited{};
};

// Plans Modrinth project `id` (an id or a slug) at `depth` (0: the chosen project), with the
// chosen version when `version_id` is given and fits the game, else the first release that
// fits. Fails with "Invalid project ID.", fetch_json's texts, "<title> is already in this game."
// (depth 0 only; deeper an installed project is passed over), kShadersNeedLoader,
// kModsNeedLoader, "Choose mods, resource packs or shaders.", "<title> has no version for
// Minecraft <version><label>.", "<title> has no downloadable file.", kNoFileUrl, "<title>'s file
// is outside the Modrinth CDN.", kNoFilename or kMissingChecksum, and with context.stopped's
// failure (kPlanTooLarge, model::kCancelled), which no level turns into a note. Declared
// incompatibilities with an installed project are notes. The failure of an installed project
// carries FailureKind::kAlreadyPresent, and that of a project with nothing that fits
// FailureKind::kNoFittingVersion, so that a caller can tell these apart.
Status resolve_modrinth_version(PlanContext& context, std::string_view id, const std::optional<std::string>& version_id,
                                std::string_view kind, int depth);

// The same for CurseForge mod `id` and its chosen file `file_id` (not matched to the game),
// else the first release among the files that fit. Fails with "Invalid project ID.",
// curseforge_request's texts, kCurseforgeModpackPlan, "<title> is already in this game.", the
// two loader texts, "<title> has no file for Minecraft <version><label>.", "<title>'s author
// only allows downloads from the CurseForge website.", "<title>'s file is outside the CurseForge
// CDN.", "<title> has no checksum on CurseForge." or kNoFilename. Only required dependencies
// (relationType 3) are followed. The two kinds are carried as for Modrinth.
Status resolve_curseforge_file(PlanContext& context, std::string_view id, const std::optional<std::string>& file_id,
                               std::string_view kind, int depth);

// Whether Iris is in the game: recorded in the manifest with its file present, or a name in
// "mods" that, ASCII letters lower-cased, begins "iris" and ends ".jar" or ".jar.disabled".
bool ensure_iris(const std::filesystem::path& game_folder, const nlohmann::json& manifest);

}  // namespace tolm::content
