#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "files/DirectoryLock.h"

namespace vexlomar {

// The board directory's lock in memory. Another node can be made to hold it, and a test can
// look at the board at each moment the run takes or lets go of it.
class MemoryDirectoryLock final : public DirectoryLock {
 public:
  // Other processes that take the lock one after another, each for its time, before the run
  // may have it; one kept for ever is a stuck holder.
  void heldBy(std::uint64_t holder, std::chrono::milliseconds howLong) { queue_.push_back({holder, howLong}); }
  void heldForEver(std::uint64_t holder = 99) { heldBy(holder, std::chrono::hours(24 * 365)); }
  // A host that cannot lock this directory.
  void setUnavailable(bool unavailable = true) { unavailable_ = unavailable; }
  // What the lock says when the run is over (a file system without locks, say).
  void setNotice(std::string notice) { notice_ = std::move(notice); }
  std::string notice() const override { return notice_; }
  // Called with true just after the run took the lock and with false just before it lets go.
  std::function<void(bool held)> onChange;

  bool held() const { return held_; }
  int takes() const { return takes_; }
  int releases() const { return releases_; }
  // How long the run waited for the lock in all.
  std::chrono::milliseconds waited() const { return waited_; }

  Outcome take(std::chrono::milliseconds wait) override {
    if (held_) throw std::logic_error("the lock is taken twice");
    if (unavailable_) return Outcome::Unavailable;
    while (!queue_.empty()) {
      Holder& front = queue_.front();
      if (front.left > wait) {
        front.left -= wait;
        waited_ += wait;
        return Outcome::HeldElsewhere;
      }
      wait -= front.left;
      waited_ += front.left;
      queue_.pop_front();
    }
    held_ = true;
    ++takes_;
    if (onChange) onChange(true);
    return Outcome::Taken;
  }
  std::uint64_t holder() override { return queue_.empty() ? 0 : queue_.front().id; }
  void release() override {
    if (!held_) throw std::logic_error("the lock is let go without being held");
    if (onChange) onChange(false);
    held_ = false;
    ++releases_;
  }

 private:
  struct Holder {
    std::uint64_t id;
    std::chrono::milliseconds left;
  };
  std::deque<Holder> queue_;
  std::string notice_;
  bool unavailable_ = false;
  bool held_ = false;
  int takes_ = 0;
  int releases_ = 0;
  std::chrono::milliseconds waited_{0};
};

}  // namespace vexlomar
