// The one-operation rule as a value: a BusyLease is Core.busy held. Whoever starts a long
// operation takes one, and the flag is given back when the lease is released or destroyed,
// whichever comes first, so no exit path of a starter or a job can leave the runner taken.
#pragma once

#include <optional>

#include "model/core.h"

namespace tolm::model {

class BusyLease {
 public:
  // Exchanges Core.busy with true (sequentially consistent). Nothing when it was set already:
  // then nothing has changed. `core` must outlive the lease. Any thread.
  static std::optional<BusyLease> take(Core& core);

  BusyLease(BusyLease&& other) noexcept;
  BusyLease& operator=(BusyLease&&) = delete;
  BusyLease(const BusyLease&) = delete;
  BusyLease& operator=(const BusyLease&) = delete;
  ~BusyLease();

  // Clears Core.busy now, at a point the caller chooses (after the final record, before
  // "state-changed"). Later calls, the destructor and a moved-from lease do nothing.
  void release() noexcept;

  bool held() const { return core_ != nullptr; }

 private:
  explicit BusyLease(Core& core) : core_(&core) {}
  Core* core_;
};

}  // namespace tolm::model
