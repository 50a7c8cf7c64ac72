#include "files/DirectoryLock.h"

#include "base/RunError.h"

namespace vexlomar {

DirectoryHold::DirectoryHold(DirectoryLock& lock, std::chrono::milliseconds wait) : lock_(lock), wait_(wait) {
  take();
}

DirectoryHold::~DirectoryHold() { release(); }

void DirectoryHold::take() {
  if (held_) return;
  switch (lock_.take(wait_)) {
    case DirectoryLock::Outcome::Taken: held_ = true; break;
    case DirectoryLock::Outcome::HeldElsewhere: throw RunError(kPermissionDenied);
    case DirectoryLock::Outcome::Unavailable: break;
  }
}

void DirectoryHold::release() {
  if (!held_) return;
  held_ = false;
  lock_.release();
}

}  // namespace vexlomar
