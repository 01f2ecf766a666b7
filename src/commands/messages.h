// The dispatcher's own texts, byte for byte as the page receives them.
#pragma once

#include "base/result.h"

namespace tolm::commands {

inline constexpr const char* kUnknownCommand = "Unknown launcher command.";
inline constexpr const char* kMigrationComplete =
    "Storage migration is complete. Restart TOLM before making more changes.";
inline constexpr const char* kChangeGuard = "Wait for the current operation before making changes.";
inline constexpr const char* kReviewGuard = "Wait for the current operation before reviewing content.";
inline constexpr const char* kBusyCreateOrEdit = "Wait for the current operation to finish.";
inline constexpr const char* kBusyToggle = "Wait for the current operation.";
inline constexpr const char* kBusyDoctor = "Finish the current operation before checking files.";
inline constexpr const char* kAnotherOperation = "Another operation is in progress. Wait or cancel it first.";
using tolm::kInternalFailure;
// The answer to a request whose work failed outside the operation records: a fault that escaped
// an op, or a job thread that could not be created.
inline constexpr const char* kOperationWorkerFailed = "Operation worker failed.";
inline constexpr const char* kNoDesktopWindow = "No desktop window";
inline constexpr const char* kDesktopRequired = "Desktop required";

}  // namespace tolm::commands
