/*
 * Waits for the directory lock in slices and gives up only on a holder that does not change. The
 * destructor releases what take obtained, and held_ makes repeated calls to either harmless.
 */
#include "files/DirectoryLock.h"

#include <algorithm>

#include "base/RunError.h"

namespace vexlomar {

DirectoryHold::DirectoryHold(DirectoryLock& lock, std::chrono::milliseconds wait) : lock_(lock), wait_(wait) { take(); }

DirectoryHold::~DirectoryHold() { release(); }

void DirectoryHold::take() {
  if (held_) return;
  // A wait shorter than kSlice becomes the slice itself, so the first try does not overrun it.
  const std::chrono::milliseconds slice = std::min(kSlice, wait_);
  std::uint64_t seen = lock_.holder();
  std::chrono::milliseconds sameHolder{0};
  for (;;) {
    switch (lock_.take(slice)) {
      case DirectoryLock::Outcome::Taken: held_ = true; return;
      case DirectoryLock::Outcome::Unavailable: return;
      case DirectoryLock::Outcome::Refused: throw RunError(kPermissionDenied).withCause(lock_.refusal());
      case DirectoryLock::Outcome::HeldElsewhere: break;
    }
    // A holder that changed is a queue moving on: only one that stays counts.
    std::uint64_t now = lock_.holder();
    if (now != seen) {
      seen = now;
      sameHolder = std::chrono::milliseconds{0};
    } else {
      // With a wait of 1000 ms, four 250 ms slices under one holder raise the error; a new holder
      // restarts the count.
      sameHolder += slice;
      if (sameHolder >= wait_) throw RunError(kPermissionDenied);
    }
  }
}

void DirectoryHold::release() {
  if (!held_) return;
  held_ = false;
  lock_.release();
}

}  // namespace vexlomar
