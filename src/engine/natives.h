// A game's natives folder: the native archives of its receipt unpacked, each without the entries
// that its library's "extract"."exclude" leaves out. Runs on an install or launch job's thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "engine/plan.h"
#include "model/core.h"
#include "storage/flush_batch.h"

namespace tolm::engine {

inline constexpr uint64_t kNativesExtractionLimit = 536'870'912;  // 512 MiB unpacked per archive

// Unpacks the native `artifact` of `plan` (its file under the data directory) into
// `destination`, leaving out every entry whose name begins with a text of the "extract"."exclude"
// list of the library whose natives on this system it is. Names that differ only in letter case
// are two files. Each file written joins `batch` when one is given. Fails with the safe
// extraction's texts.
Status unpack_native_archive(model::Core& core, const Plan& plan, const Artifact& artifact,
                             const std::filesystem::path& destination, storage::FlushBatch* batch = nullptr);

// Every native archive of `plan` unpacked into a fresh folder beside the game folder's
// "natives", which takes its place only when all of them unpacked, so a game never starts on
// natives of two installs mixed. Polls Core.cancel before each archive (kCancelled); fails
// with the extraction's and the file system's texts, the folder in use then left as it was.
// The files unpacked are on the disk before the folder takes its place; an install of no native
// archive flushes nothing.
Status unpack_natives(model::Core& core, const std::filesystem::path& game_folder, const Plan& plan);

}  // namespace tolm::engine
