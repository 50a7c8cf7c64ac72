#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>

#include "files/DirectoryLock.h"

namespace vexlomar {

// The board directory's lock in memory. Another node can be made to hold it, and a test can
// look at the board at each moment the run takes or lets go of it.
class MemoryDirectoryLock final : public DirectoryLock {
 public:
  // The next `takes` attempts find the lock held past their wait.
  void heldElsewhereFor(int takes) { heldElsewhere_ = takes; }
  // A host that cannot lock this directory.
  void setUnavailable(bool unavailable = true) { unavailable_ = unavailable; }
  // Called with true just after the run took the lock and with false just before it lets go.
  std::function<void(bool held)> onChange;

  bool held() const { return held_; }
  int takes() const { return takes_; }
  int releases() const { return releases_; }
  std::chrono::milliseconds lastWait() const { return lastWait_; }

  Outcome take(std::chrono::milliseconds wait) override {
    if (held_) throw std::logic_error("the lock is taken twice");
    lastWait_ = wait;
    if (unavailable_) return Outcome::Unavailable;
    if (heldElsewhere_ > 0) {
      --heldElsewhere_;
      return Outcome::HeldElsewhere;
    }
    held_ = true;
    ++takes_;
    if (onChange) onChange(true);
    return Outcome::Taken;
  }
  void release() override {
    if (!held_) throw std::logic_error("the lock is let go without being held");
    if (onChange) onChange(false);
    held_ = false;
    ++releases_;
  }

 private:
  int heldElsewhere_ = 0;
  bool unavailable_ = false;
  bool held_ = false;
  int takes_ = 0;
  int releases_ = 0;
  std::chrono::milliseconds lastWait_{0};
};

}  // namespace vexlomar
