// Read-only checks of an installed game against its receipt, and the decision whether a damaged
// installation can be repaired automatically. They look at paths, links, presence, sizes and
// archive structure and never compute digests. Their texts carry a "TOLM-INS-" code; the path
// safety and link texts pass through without one. Nothing here writes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/plan.h"
#include "storage/path_safety.h"

namespace tolm::engine {

inline constexpr size_t kRepairFileLimit = 32;
inline constexpr uint64_t kRepairByteLimit = 268'435'456;  // 256 MiB of declared size
inline constexpr uint64_t kDoctorFreeSpace = 536'870'912;  // the disk row passes above this

inline constexpr const char* kNoGameLibraries = "TOLM-INS-CLASSPATH: No game libraries found.";
inline constexpr const char* kRepairOutsideCache = "TOLM-INS-REPAIR: Automatic repair is limited to cached game files.";
inline constexpr const char* kRepairTooLarge =
    "TOLM-INS-REPAIR: This installation needs a larger repair. Use Verify / reinstall to review it.";
inline constexpr const char* kReceiptUnreadable = "TOLM-INS-RECEIPT: Installation receipt could not be read.";
inline constexpr const char* kInstallBeforeChecking = "Install this game before checking its environment.";

// The receipt's file `path` under `data_dir`: the safe-path text, the link refusal,
// "TOLM-INS-MISSING: <path>" when it cannot be examined, "TOLM-INS-INCOMPLETE: <path>" for a link,
// a folder, an empty file or (with `size` not 0) another length; <path> as the receipt gives it.
Status check_receipt_file(const storage::LinkGuard& links, const std::filesystem::path& data_dir, std::string_view path,
                          uint64_t size);

// Every class-path entry, in order, until the first failure: the safe-path text, the link refusal,
// "TOLM-INS-CLASSPATH: <entry>" when it cannot be opened and "TOLM-INS-JAR: <entry>" when its
// ZIP end record and central directory cannot be read. kNoGameLibraries for an empty class path.
Status check_classpath_libraries(const storage::LinkGuard& links, const std::filesystem::path& data_dir,
                                 const Plan& plan);

// The indices of the artifacts whose files fail check_receipt_file, in receipt order. Fails with
// kRepairOutsideCache when any artifact lies outside cache/, and with kRepairTooLarge when a
// damaged artifact has size 0, or the damaged ones pass kRepairFileLimit files or
// kRepairByteLimit declared bytes.
Result<std::vector<size_t>> plan_cache_repair(const storage::LinkGuard& links, const std::filesystem::path& data_dir,
                                              const std::vector<Artifact>& artifacts);

}  // namespace tolm::engine
