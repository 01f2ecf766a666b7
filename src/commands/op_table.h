// The 91 operations of the page: their exact, case-sensitive names and what the dispatcher
// applies before an op's handler runs.
#pragma once

#include <span>
#include <string_view>

namespace tolm::commands {

enum class Guard {
  kNone,
  // Refused with kChangeGuard while Core.busy is set; nothing else is read or changed.
  kChange,
  // Refused with kReviewGuard while Core.busy is set; otherwise Core.cancel is cleared.
  kReview,
  // Refused with the op's `busy_message` while Core.busy is set, before any argument is read.
  kBusy,
};

struct OpEntry {
  std::string_view name;
  // Answered while a storage relocation waits for the restart.
  bool migration_exempt = false;
  Guard guard = Guard::kNone;
  const char* busy_message = nullptr;  // for Guard::kBusy
};

// All 91, grouped by the subsystem that owns them.
std::span<const OpEntry> operation_entries();

// The op of that exact name, or null.
const OpEntry* find_operation(std::string_view name);

}  // namespace tolm::commands
