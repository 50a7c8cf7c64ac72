#pragma once

#include "files/DirectoryLock.h"

namespace vexlomar {

// A named mutex for the current directory's full path: nothing is made in the directory, and
// Windows hands the mutex on (abandoned) when its owner ends, also when it is killed. The name
// comes from the directory's final path in upper case, so every path, letter case or link
// that leads to the directory names the same mutex; it lives in the global namespace, so runs
// from scheduled tasks and from consoles of any session meet. Beside it, a small named shared
// memory holds a number that each holder raises when it takes the mutex, so that a waiting
// run can tell a queue moving on from one holder that stays.
class WindowsDirectoryLock : public DirectoryLock {
 public:
  WindowsDirectoryLock() = default;
  ~WindowsDirectoryLock() override;
  WindowsDirectoryLock(const WindowsDirectoryLock&) = delete;
  WindowsDirectoryLock& operator=(const WindowsDirectoryLock&) = delete;

  // Take and release on one thread: a mutex belongs to the thread that waited for it.
  Outcome take(std::chrono::milliseconds wait) override;
  std::uint64_t holder() override;
  void release() override;

 private:
  void* mutex_ = nullptr;  // a HANDLE, kept out of this header
  void* turns_ = nullptr;  // the file mapping's HANDLE, and its view: the takes so far
  volatile long long* turnCount_ = nullptr;
  bool held_ = false;
};

}  // namespace vexlomar
