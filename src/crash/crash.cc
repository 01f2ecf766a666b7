#include "crash/crash.h"

namespace tolm::crash {

std::optional<CrashFinding> collect_crash_evidence(const Crash&, model::Core&, std::string_view,
                                                   std::chrono::system_clock::time_point) {
  return std::nullopt;
}

}  // namespace tolm::crash
