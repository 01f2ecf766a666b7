#include "model/busy_lease.h"

namespace tolm::model {

std::optional<BusyLease> BusyLease::take(Core& core) {
  if (core.busy.exchange(true)) return std::nullopt;
  return BusyLease(core);
}

BusyLease::BusyLease(BusyLease&& other) noexcept : core_(other.core_) { other.core_ = nullptr; }

BusyLease::~BusyLease() { release(); }

void BusyLease::release() noexcept {
  if (core_ == nullptr) return;
  core_->busy.exchange(false);
  core_ = nullptr;
}

}  // namespace tolm::model
