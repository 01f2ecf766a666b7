// Sums of byte counts that only grow (a folder's size, a download's total, the space a step
// needs), kept from wrapping around: a sum too large to hold reads as the largest value, which no
// disk has free. Pure; any thread.
#pragma once

#include <cstdint>
#include <limits>

namespace tolm {

// a + b, or the largest 64-bit value when that does not fit.
constexpr uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace tolm
