#include "platform/clock.h"

namespace tolm::platform {

Clock::~Clock() = default;

}  // namespace tolm::platform
