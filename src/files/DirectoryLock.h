#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vexlomar {

// Nodes of one board start their runs at the same moment. Each run takes this lock for the
// board directory (the current directory) around its work there, so that they follow one
// another: each reads the counter the one before it left. Runs in other directories never
// wait for it. Only a process that may write in the board can hold it, and the host lets go
// of it when the process dies, so a run that was killed never blocks the next one.
class DirectoryLock {
 public:
  enum class Outcome {
    Taken,
    HeldElsewhere,  // another process kept it for the whole wait
    Unavailable,    // the host cannot lock this directory (a file system without locks)
    Refused,        // what holds the lock's name is no lock to honour: refusal() says why
  };

  virtual ~DirectoryLock() = default;
  // Waits at most `wait` for the lock, taking it the moment it is free; HeldElsewhere when it
  // is still held then.
  virtual Outcome take(std::chrono::milliseconds wait) = 0;
  // Who holds the lock now, as far as the host can tell: a number that changes when another
  // process takes it, 0 when it is free. A host that cannot tell always says the same.
  virtual std::uint64_t holder() { return 0; }
  // Only after Taken.
  virtual void release() = 0;
  // After Refused: why, and what to do, in one line for the SysOp.
  virtual std::string refusal() const { return {}; }
  // What the run should say once it is over, though it went on (the file system gives no
  // locks, so runs started together are not kept apart); "" when nothing.
  virtual std::string notice() const { return {}; }
};

// The lock held for a stretch of the run, let go when the stretch ends, also on the way to
// the error stop, whose key prompt must not keep the other nodes waiting.
class DirectoryHold {
 public:
  // Takes the lock at once, as take() does.
  DirectoryHold(DirectoryLock& lock, std::chrono::milliseconds wait);
  ~DirectoryHold();
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;

  // Error 70 "Permission denied" when one other process keeps the lock for the whole wait, or
  // when the lock's file is no lock to honour (its cause says why); a
  // queue of runs that each hold it a moment is waited out however long it is. A host that
  // cannot lock the directory lets the run go on unlocked, as runs went before there was a
  // lock.
  void take();
  // The wait is made in slices of this length, after each of which the holder is looked at.
  static constexpr std::chrono::milliseconds kSlice{250};
  void release();

 private:
  DirectoryLock& lock_;
  std::chrono::milliseconds wait_;
  bool held_ = false;
};

}  // namespace vexlomar
