#pragma once

#include <atomic>

namespace vexlomar {

// The key-wait nesting and the flags a host's interrupt handler shares with the run. The
// handler (a signal handler, or the console's control thread) may set a flag at any moment,
// so the flags are lock-free atomics; the depth belongs to the run's thread alone.
class KeyWaitState {
 public:
  // Key waits nest: the outermost begin switches the keyboard to its key-wait mode and the
  // outermost end switches it back. The wait counts as in progress from before the switch
  // in until after the switch out, so an interrupt in between is always a key.
  template <class Switch>
  void begin(Switch enterWaitMode) {
    if (depth_++ > 0) return;
    inProgress_.store(1);
    enterWaitMode();
  }
  template <class Switch>
  void end(Switch leaveWaitMode) {
    if (depth_ == 0 || --depth_ > 0) return;
    leaveWaitMode();
    inProgress_.store(0);
  }
  bool inProgress() const { return inProgress_.load() != 0; }

  // An interrupt that arrived during a key wait (cleared by taking it).
  void raiseInterrupt() { interrupt_.store(1); }
  bool takeInterrupt() { return interrupt_.exchange(0) != 0; }
  // The screen should be drawn again in full (cleared by taking it).
  void requestRedraw() { redraw_.store(1); }
  bool redrawRequested() const { return redraw_.load() != 0; }
  bool takeRedrawRequest() { return redraw_.exchange(0) != 0; }

  // No wait in progress and nothing pending, as at the start of a session.
  void reset() {
    inProgress_.store(0);
    depth_ = 0;
    interrupt_.store(0);
    redraw_.store(0);
  }

 private:
  static_assert(std::atomic<int>::is_always_lock_free, "a handler may only touch lock-free atomics");
  std::atomic<int> inProgress_{0};
  int depth_ = 0;
  std::atomic<int> interrupt_{0};
  std::atomic<int> redraw_{0};
};

// The keyboard's key-wait mode lasts at least as long as one wait, however the wait ends (a
// line being typed holds it for longer). Session is anything with beginKeyWait() and
// endKeyWait().
template <class Session>
class KeyWait {
 public:
  explicit KeyWait(Session& session) : session_(session) { session_.beginKeyWait(); }
  ~KeyWait() { session_.endKeyWait(); }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  Session& session_;
};

}  // namespace vexlomar
