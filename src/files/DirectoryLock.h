#pragma once

#include <chrono>

namespace vexlomar {

// Nodes of one board start their runs at the same moment. Each run takes this lock for the
// board directory (the current directory) around its work there, so that they follow one
// another: each reads the counter the one before it left. Runs in other directories never
// wait for it. The lock leaves nothing behind in the directory, and the host lets go of it
// when the process dies, so a run that was killed never blocks the next one.
class DirectoryLock {
 public:
  enum class Outcome {
    Taken,
    HeldElsewhere,  // another process kept it for the whole wait
    Unavailable,    // the host cannot lock this directory (a file system without locks)
  };

  virtual ~DirectoryLock() = default;
  // Waits at most `wait` for the lock; HeldElsewhere when it is still held then.
  virtual Outcome take(std::chrono::milliseconds wait) = 0;
  // Only after Taken.
  virtual void release() = 0;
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

  // Error 70 "Permission denied" when another run keeps the lock past the wait. A host that
  // cannot lock the directory lets the run go on unlocked, as runs went before there was a
  // lock.
  void take();
  void release();

 private:
  DirectoryLock& lock_;
  std::chrono::milliseconds wait_;
  bool held_ = false;
};

}  // namespace vexlomar
