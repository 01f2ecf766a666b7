// The program's version, as the snapshot and the update check report it.
#pragma once

namespace tolm {

inline constexpr const char* kProgramVersion = "1.9.0";

}  // namespace tolm
