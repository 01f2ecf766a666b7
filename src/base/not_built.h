// The one answer of a service whose subsystem is not part of this build yet. Every such service
// answers with this text, so the page shows one message for all of them, and each subsystem that
// lands stops using it.
#pragma once

#include "base/result.h"

namespace tolm {

inline constexpr const char* kNotBuilt = "This part of TOLM isn't available in this build yet.";

inline Failure not_built() { return fail(kNotBuilt); }

}  // namespace tolm
